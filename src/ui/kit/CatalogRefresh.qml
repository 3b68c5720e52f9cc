import QtQuick
import Zelvo.Kit

// The two ways the user starts a catalogue refresh, for the page `view`:
// refreshWithConfirm (the refresh button and menus: no second refresh
// while one runs, and a question first) and retryRefresh (the retry
// buttons of the error page and the stale-list banner). Both end with the
// outcome's message bar, none for a refresh another account overtook.
QtObject {
    id: refresher

    required property Item view

    function refreshWithConfirm() {
        const blocked = CatalogViews.refreshBlockedText();
        if (blocked !== "") {
            AppDialogs.toast(refresher.view, blocked, false);
            return;
        }
        AppDialogs.confirm(refresher.view, L10n.pick("Refresh the list?", "Liste yenilensin mi?"),
                           L10n.pick("The channel, movie and series list will be downloaded again from the server. You can keep using the app in the meantime.",
                                     "Kanal, film ve dizi listesi sunucudan yeniden indirilecek. Bu sırada uygulamayı kullanmaya devam edebilirsiniz."),
                           "", "", false, yes => {
                               if (yes)
                                   refresher._run();
                           });
    }

    function retryRefresh() {
        const blocked = CatalogViews.retryBlockedText();
        if (blocked !== "") {
            AppDialogs.toast(refresher.view, blocked, false);
            return;
        }
        refresher._run();
    }

    function _run() {
        const view = refresher.view;
        CatalogViews.refresh(view, (text, isError) => AppDialogs.toast(view, text, isError));
    }
}
