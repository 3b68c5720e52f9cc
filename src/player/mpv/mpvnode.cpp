/*
 * Converts between Qt values and libmpv's node trees. Building walks the value recursively from
 * the root and puts strings, child nodes, keys and list headers into the object's own containers,
 * with the nodes pointing into them. Those containers are std::list, because adding to one leaves
 * earlier elements where they are and pointers already stored stay good. Reading back makes deep
 * copies, so the result does not depend on the node's lifetime.
 */
#include "player/mpv/mpvnode.h"

#include <QStringList>

namespace zelvo {

MpvNode::MpvNode(const QVariant &value)
{
    fill(_root, value);
}

// Moves the text into storage that lives as long as this object; QByteArray ends its data with a
// zero byte, as C strings need.
char *MpvNode::keep(const QByteArray &bytes)
{
    _strings.push_back(bytes);
    return _strings.back().data();
}

void MpvNode::fill(mpv_node &target, const QVariant &value)
{
    switch (value.typeId()) {
    // The stored type decides, not the content: the string "1" stays a string and does not become
    // a flag or a number.
    case QMetaType::Bool:
        target.format = MPV_FORMAT_FLAG;
        target.u.flag = value.toBool() ? 1 : 0;
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        target.format = MPV_FORMAT_INT64;
        target.u.int64 = value.toLongLong();
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        target.format = MPV_FORMAT_DOUBLE;
        target.u.double_ = value.toDouble();
        return;
    case QMetaType::QByteArray: {
        _strings.push_back(value.toByteArray());
        // The size travels with the pointer, so zero bytes inside the data are kept.
        _bytes.push_back({_strings.back().data(), size_t(_strings.back().size())});
        target.format = MPV_FORMAT_BYTE_ARRAY;
        target.u.ba = &_bytes.back();
        return;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        // Sized in full before any child is filled, since growing the vector later would move the
        // nodes. A nested list adds its own vector to _values and leaves this one in place.
        _values.emplace_back(items.size());
        std::vector<mpv_node> &nodes = _values.back();
        for (qsizetype i = 0; i < items.size(); ++i)
            fill(nodes[size_t(i)], items.at(i));
        _lists.push_back({int(nodes.size()), nodes.data(), nullptr});
        target.format = MPV_FORMAT_NODE_ARRAY;
        target.u.list = &_lists.back();
        return;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        _values.emplace_back(map.size());
        _keys.emplace_back(map.size());
        std::vector<mpv_node> &nodes = _values.back();
        std::vector<char *> &keys = _keys.back();
        size_t i = 0;
        // QVariantMap iterates in key order, so libmpv gets the entries sorted by key; keys[i] and
        // nodes[i] belong together.
        for (auto it = map.begin(); it != map.end(); ++it, ++i) {
            keys[i] = keep(it.key().toUtf8());
            fill(nodes[i], it.value());
        }
        _lists.push_back({int(nodes.size()), nodes.data(), keys.data()});
        target.format = MPV_FORMAT_NODE_MAP;
        target.u.list = &_lists.back();
        return;
    }
    default:
        if (!value.isValid()) {
            target.format = MPV_FORMAT_NONE;
            return;
        }
        // Any other valid type goes as its text.
        target.format = MPV_FORMAT_STRING;
        target.u.string = keep(value.toString().toUtf8());
        return;
    }
}

QVariant MpvNode::toVariant(const mpv_node &node)
{
    switch (node.format) {
    case MPV_FORMAT_STRING:
    case MPV_FORMAT_OSD_STRING:
        return QString::fromUtf8(node.u.string);
    case MPV_FORMAT_FLAG:
        return node.u.flag != 0;
    case MPV_FORMAT_INT64:
        // The cast names Qt's own 64-bit type, as int64_t can be a different type of the same
        // size.
        return qint64(node.u.int64);
    case MPV_FORMAT_DOUBLE:
        return node.u.double_;
    case MPV_FORMAT_NODE_ARRAY: {
        QVariantList list;
        for (int i = 0; i < node.u.list->num; ++i)
            list.append(toVariant(node.u.list->values[i]));
        return list;
    }
    case MPV_FORMAT_NODE_MAP: {
        QVariantMap map;
        // If a key occurs twice, the later value replaces the earlier one.
        for (int i = 0; i < node.u.list->num; ++i)
            map.insert(QString::fromUtf8(node.u.list->keys[i]), toVariant(node.u.list->values[i]));
        return map;
    }
    case MPV_FORMAT_BYTE_ARRAY:
        return QByteArray(static_cast<const char *>(node.u.ba->data), qsizetype(node.u.ba->size));
    // Takes MPV_FORMAT_NONE and formats not listed above.
    default:
        return {};
    }
}

} // namespace zelvo
