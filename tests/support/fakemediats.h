#pragma once

#include <QByteArray>

#include <array>

namespace zelvo::test {

// A short MPEG transport stream played as an endless one, the way a live
// channel sends it: every further round of the file gets continuity
// counters that run on and clock references and time stamps moved on by
// one round, so that players see no seam. The first round is the file as
// it is.
class FakeMediaTs {
public:
    explicit FakeMediaTs(const QByteArray &ts = {});

    bool isValid() const { return _duration > 0; }
    // How long one round plays: the video's time stamps plus one frame
    // (without video, the longest stream's); from the clock references
    // when there are no time stamps.
    double duration() const { return _duration; }
    double bytesPerSecond() const { return _duration > 0 ? double(_ts.size()) / _duration : 0; }

    // The next packets of the endless stream.
    QByteArray next(qsizetype packets);
    // Round n (from 0) of the endless stream as it would follow the rounds
    // before it: an HLS segment of a live channel.
    QByteArray round(qint64 n) const;

private:
    void shift(unsigned char *packet, qint64 round);

    QByteArray _ts;
    double _duration = 0;
    qint64 _round = 0;
    qsizetype _position = 0;
    std::array<qint8, 8192> _counter; // last continuity counter per PID, -1 unseen
};

} // namespace zelvo::test
