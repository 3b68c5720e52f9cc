#include "tv/ui/shell/tvpagetable.h"

#include "tv/ui/kit/tvhooks.h"
#include "tv/ui/shell/tvnav.h"

namespace zelvo {

namespace {

// A page of a later area is simply not there yet: nothing opens, unlogged.
QCoro::Task<QVariant> pushIfThere(QQuickItem *context, QString name, QVariantMap properties)
{
    if (TvNav::pageUrl(name).isEmpty())
        co_return QVariant();
    QCoro::Task<QVariant> pushing = TvNav::pushForResult(context, name, std::move(properties));
    const QVariant result = co_await pushing;
    co_return result;
}

} // namespace

void registerTvPages()
{
    struct Page {
        const char *name;
        const char *module;
        const char *file; // null: "<name>.qml"
    };
    static const Page pages[] = {
        // Until the home screen comes: the title and the accounts' state.
        {"TvHomeScreen", "Zelvo.Tv.Shell", "TvHomeStandIn.qml"},
        // props movie, items
        {"TvMovieScreen", "Zelvo.Tv.Titles", nullptr},
        // props series
        {"TvSeriesScreen", "Zelvo.Tv.Titles", nullptr},
        // props request (a TvPlayerRequest)
        {"TvPlayerScreen", "Zelvo.Tv.Player", nullptr},
    };
    for (const Page &page : pages)
        TvNav::addPage(QString::fromLatin1(page.name), QString::fromLatin1(page.module),
                       page.file ? QString::fromLatin1(page.file) : QString());
    // The kit opens pages by these names and cannot reach the navigator.
    TvHooks::pushPage = &pushIfThere;
}

} // namespace zelvo
