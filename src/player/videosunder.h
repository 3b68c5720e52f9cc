#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>

namespace zelvo {

// Every video below a folder of a home-network source, for "play all":
// depth first, one listing at a time, at most three levels below the root
// and at most 1,000 videos. Any listing that fails fails the whole walk with
// its error: marking under a folder is all or nothing, and a partial answer
// would look like a complete one.
template<typename E>
class VideosUnder {
public:
    using ListFolder = std::function<QCoro::Task<QList<E>>(QString path)>;
    using PathOf = std::function<QString(const E &)>;
    using Test = std::function<bool(const E &)>;

    static constexpr qsizetype kMaxVideos = 1000;
    static constexpr int kMaxDepth = 4; // the root is depth 1

    static QCoro::Task<QList<E>> walk(ListFolder list, QString root, PathOf pathOf, Test isFolder, Test isVideo)
    {
        VideosUnder walker(std::move(list), std::move(pathOf), std::move(isFolder), std::move(isVideo));
        const QList<E> entries = co_await walker._list(root);
        co_await walker.visit(entries, 1);
        co_return walker._found;
    }

private:
    VideosUnder(ListFolder list, PathOf pathOf, Test isFolder, Test isVideo)
        : _list(std::move(list)), _pathOf(std::move(pathOf)), _isFolder(std::move(isFolder)),
          _isVideo(std::move(isVideo))
    {
    }

    QCoro::Task<> visit(QList<E> entries, int depth)
    {
        for (const E &entry : entries) {
            if (_found.size() >= kMaxVideos)
                co_return;
            if (_isFolder(entry)) {
                if (depth >= kMaxDepth)
                    continue;
                auto listing = _list(_pathOf(entry));
                const QList<E> children = co_await std::move(listing);
                co_await visit(children, depth + 1);
            } else if (_isVideo(entry)) {
                _found.append(entry);
            }
        }
    }

    ListFolder _list;
    PathOf _pathOf;
    Test _isFolder;
    Test _isVideo;
    QList<E> _found;
};

template<typename E>
QCoro::Task<QList<E>> videosUnder(typename VideosUnder<E>::ListFolder list, QString root,
                                  typename VideosUnder<E>::PathOf pathOf, typename VideosUnder<E>::Test isFolder,
                                  typename VideosUnder<E>::Test isVideo)
{
    return VideosUnder<E>::walk(std::move(list), std::move(root), std::move(pathOf), std::move(isFolder),
                                std::move(isVideo));
}

} // namespace zelvo
