#pragma once

#include "homenet/relay/relaysource.h"

#include <QTimer>
#include <memory>

namespace zelvo::test {

// A relay source of `size` bytes (byte i is i % 251) that counts what the
// relay asks of it: size() and read() calls and the bytes handed out.
class MemorySource : public RelaySource {
public:
    explicit MemorySource(qint64 size, qint64 chunk = 64 * 1024)
        : _counts(std::make_shared<Counts>())
        , _size(size)
        , _chunk(chunk)
    {
    }

    struct Counts {
        int sizes = 0;
        int reads = 0;
        qint64 handed = 0;
    };

    static QByteArray bytes(qint64 start, qint64 end)
    {
        QByteArray out(end - start, Qt::Uninitialized);
        for (qint64 i = start; i < end; ++i)
            out[i - start] = char(i % 251);
        return out;
    }

    QCoro::Task<qint64> size() override
    {
        ++_counts->sizes;
        co_return _size;
    }
    std::unique_ptr<RelayChunks> read(qint64 start, qint64 end) override
    {
        ++_counts->reads;
        return std::make_unique<Chunks>(_counts, start, end, _chunk);
    }

    std::shared_ptr<Counts> counts() const { return _counts; }

private:
    struct Chunks : RelayChunks {
        Chunks(std::shared_ptr<Counts> counts, qint64 at, qint64 end, qint64 chunk)
            : counts(std::move(counts)), at(at), end(end), chunk(chunk)
        {
        }
        QCoro::Task<std::optional<QByteArray>> next() override
        {
            if (at >= end)
                co_return std::nullopt;
            const qint64 upto = qMin(end, at + chunk);
            QByteArray piece = bytes(at, upto);
            counts->handed += piece.size();
            at = upto;
            co_return piece;
        }
        std::shared_ptr<Counts> counts;
        qint64 at;
        qint64 end;
        qint64 chunk;
    };

    std::shared_ptr<Counts> _counts;
    qint64 _size;
    qint64 _chunk;
};

} // namespace zelvo::test
