import QtQuick
import Zelvo.Kit
import Zelvo.Tv.Kit

// The favourites button of a title page: adds the page's title to the
// favourites or takes it out (with an account; without one it only
// rebuilds the page).
TvButton {
    id: button

    // The page state (TvMoviePage or the series page's).
    required property var page

    objectName: "fav"
    icon: button.page.favorite ? "favorite" : "favorite_border"
    text: button.page.favoriteLabel
    onActivated: button.page.toggleFavorite()
}
