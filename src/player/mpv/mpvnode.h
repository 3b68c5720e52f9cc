#pragma once

#include <mpv/client.h>

#include <QByteArray>
#include <QVariant>

#include <list>
#include <vector>

namespace zelvo {

// An mpv_node built from a Qt value that owns every byte it points to, so a
// node handed to libmpv stays valid for the whole call. Strings become
// MPV_FORMAT_STRING, bool a flag, integers INT64, reals DOUBLE, string lists
// and variant lists arrays, variant maps maps, byte arrays byte arrays.
class MpvNode {
public:
    explicit MpvNode(const QVariant &value);
    MpvNode(const MpvNode &) = delete;
    MpvNode &operator=(const MpvNode &) = delete;

    mpv_node *node() { return &_root; }

    // The Qt value of a node libmpv gave: MPV_FORMAT_NONE is an invalid
    // QVariant ("unavailable"), never zero.
    static QVariant toVariant(const mpv_node &node);

private:
    void fill(mpv_node &target, const QVariant &value);
    char *keep(const QByteArray &bytes);

    mpv_node _root{};
    std::list<QByteArray> _strings;
    std::list<std::vector<mpv_node>> _values;
    std::list<std::vector<char *>> _keys;
    std::list<mpv_node_list> _lists;
    std::list<mpv_byte_array> _bytes;
};

} // namespace zelvo
