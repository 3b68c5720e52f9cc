/*
 * Holds the app's wording in English and Turkish and turns an id, a getter name or an operation
 * with arguments into text of the active language. Lookups end in one constant table whose row
 * index is the id's value, so reading a text is an array access, and a compile-time check stops
 * the build when ids and rows drift apart. The catalogue object carries no wording: its localeName
 * decides which column is read. Choosing a catalogue takes two steps: a locale is narrowed to
 * English or Turkish, then looked up, and the lookup throws for other languages.
 */
#include "l10n/applocalizations.h"

#include "l10n/applocalizationsen.h"
#include "l10n/applocalizationstr.h"

#include <QHash>
#include <stdexcept>
#include <string_view>

namespace zelvo {

namespace {

using T = AppLocalizations::TextId;

// One text in both languages. The views point at string literals, which live as long as the
// program, and that is what lets fromTable and viewOf hand them out without copying. A row built
// from a temporary string would break this. In a pattern row both columns need the same %1 and %2
// markers, because the methods below fill them by number.
struct Row {
    T id;
    std::u16string_view english;
    std::u16string_view turkish;
};

// Every text of the catalogue in both languages, one row per key, so that
// no key can lack a language.
constexpr Row kRows[] = {
    // General
    {T::tabSettings, u"Settings", u"Ayarlar"},
    {T::appearance, u"Appearance", u"Görünüm"},
    {T::themeTitle, u"Theme", u"Tema"},
    {T::backdropTitle, u"Background", u"Arka plan"},
    {T::backdropPlain, u"Plain", u"Düz"},
    {T::backdropGrain, u"Grain", u"Doku"},
    {T::backdropGlow, u"Glow", u"Işıltı"},
    {T::viewAsGrid, u"Grid view", u"Izgara görünümü"},
    {T::catalogAddAccount, u"Add IPTV account", u"IPTV hesabı ekle"},
    {T::refreshList, u"Refresh list", u"Listeyi yenile"},
    {T::refreshNow, u"Refresh List Now", u"Listeyi Şimdi Yenile"},
    {T::handoffFromPhone, u"Transfer from phone", u"Telefondan aktar"},
    {T::devicesTitle, u"My Devices", u"Cihazlarım"},
    {T::devicesSubtitle, u"Devices using this IPTV account", u"Bu IPTV hesabını kullanan cihazlar"},
    {T::tvDeviceCode, u"Device Code", u"Cihaz Kodu"},
    {T::privacyPolicy, u"Privacy Policy", u"Gizlilik Politikası"},
    // Accounts, lists and history
    {T::mergeChannels, u"Merge Identical Channels", u"Aynı Kanalları Birleştir"},
    {T::mergeChannelsSubtitle, u"SD/HD/FHD versions are grouped into one channel. Turn off to show every stream separately.",
     u"SD/HD/FHD sürümleri tek kanalda toplanır. Kapatırsanız her yayın ayrı görünür."},
    {T::autoRefreshOnOpen, u"Refresh the List in the Background on Open",
     u"Açılışta Listeyi Arka Planda Güncelle"},
    {T::autoRefreshOnOpenSubtitle, u"The saved list opens instantly and is quietly replaced once the new one is ready",
     u"Kayıtlı liste anında açılır, yenisi hazır olunca sessizce değişir"},
    {T::posterTitles, u"Title and Year on Posters", u"Posterlerde Ad ve Yıl"},
    {T::focusSearchOnOpen, u"Focus Search on Open", u"Açılışta Arama Seçili Olsun"},
    {T::m3uPublicListNoAccount, u"This M3U list is public: its link has no login or key, so sync and the device list aren't available with it.",
     u"Bu M3U listesi herkese açık: bağlantısında giriş bilgisi ya da anahtar yok, bu yüzden eşitleme ve cihaz listesi bu listeyle kullanılamaz."},
    {T::settingsSectionPrivacy, u"Privacy & History", u"Gizlilik ve Geçmiş"},
    {T::recordHistory, u"Save Recently Watched", u"Son İzlenenleri Kaydet"},
    {T::recordHistorySubtitle, u"When off, nothing is added to Recently Watched",
     u"Kapalıyken Son İzlenenler listesine eklenmez"},
    {T::deleteAllHistory, u"Delete All Watch History", u"Tüm İzleme Geçmişini Sil"},
    {T::syncFeatureTitle, u"Sync Across Devices", u"Cihazlar Arasında Eşitle"},
    {T::syncHistorySubtitle, u"Continue where you left off on any device signed in with the same account. Only an anonymous code is sent, never your username or password.",
     u"Aynı hesapla girdiğiniz her cihazda kaldığınız yerden devam edin. Kullanıcı adı ve şifre gönderilmez; yalnızca anonim bir kod kullanılır."},
    {T::myRatingsClearAll, u"Delete my ratings", u"Puanlarımı sil"},
    {T::myRatingsPrivacyNote, u"Ratings are saved under a code created on your device from your IPTV account details. Your username and password are never sent. They appear on your other devices.",
     u"Puanlarınız, IPTV hesap bilgilerinizden cihazınızda üretilen bir kodla saklanır; kullanıcı adınız ve şifreniz asla gönderilmez. Diğer cihazlarınızda da görünür."},
    {T::usageAnalytics, u"Share Usage Data", u"Kullanım Verilerini Paylaş"},
    {T::usageAnalyticsSubtitle, u"Helps us find the features people use most and fix the problems you run into. This data is never linked to your account or device and is kept only as totals. What you watch and your playlist addresses are never sent. You can turn it off at any time.",
     u"Uygulamada en çok kullanılan özellikleri bulmamıza ve yaşadığınız sorunları çözmemize yardımcı olur. Bu veriler hesabınızla ya da cihazınızla ilişkilendirilmez, yalnızca toplam sayı olarak tutulur. İzlediğiniz içerikler ve liste adresleriniz hiçbir zaman gönderilmez. İstediğiniz zaman kapatabilirsiniz."},
    {T::omdbTitle, u"IMDb Rating (OMDb API Key)", u"IMDb Puanı (OMDb API Anahtarı)"},
    {T::omdbOptional, u"Optional. You can get a free key at omdbapi.com",
     u"İsteğe bağlı. omdbapi.com adresinden ücretsiz anahtar alınabilir"},
    {T::omdbKeyLabel, u"Key", u"Anahtar"},
    {T::omdbSaved, u"Key saved", u"Anahtar kayıtlı"},
    // Adult content
    {T::settingsSectionAdult, u"Adult Content", u"Yetişkin İçerik"},
    {T::adultShow, u"Show Adult Content", u"Yetişkin İçeriği Göster"},
    {T::adultShowSub, u"On: adult categories show at the bottom of the lists; with a PIN, their titles and channels show in other lists only once the PIN is entered. Off: no list, search or download shows them.",
     u"Açıkken yetişkin kategoriler listelerin en altında görünür; PIN varsa bu kategorilerdeki film, dizi ve kanallar diğer listelerde ancak PIN girildikten sonra görünür. Kapalıyken hiçbir listede, aramada ve indirilenlerde görünmez."},
    {T::adultPinSet, u"Set PIN", u"PIN Koy"},
    {T::adultPinSetSub, u"A 4- or 5-digit PIN: these settings and adult content open with it.",
     u"4 veya 5 haneli bir PIN: bu ayarlar ve yetişkin içerik PIN'le açılır."},
    {T::adultPinChange, u"Change PIN", u"PIN'i Değiştir"},
    {T::adultPinRemove, u"Remove PIN", u"PIN'i Kaldır"},
    {T::adultPinOnSub, u"Adult content asks for the PIN the first time it is opened after the app starts, and again after more than 5 minutes in the background. Until then its titles and channels show only in the adult categories.",
     u"Uygulama açıldıktan sonra yetişkin içeriğe ilk girişte PIN sorulur; uygulama 5 dakikadan uzun süre arka planda kalırsa yeniden sorulur. PIN girilene kadar yetişkin film, dizi ve kanallar yalnızca yetişkin kategorilerde görünür."},
    {T::adultPinAtLaunch, u"Ask for PIN at Start", u"Açılışta PIN Sor"},
    {T::adultPinAtLaunchSub, u"The app opens only with the PIN, and asks for it again when you come back after more than 5 minutes away. That PIN opens adult content too.",
     u"Uygulama yalnızca PIN'le açılır; 5 dakikadan uzun süre arka planda kaldıktan sonra dönüldüğünde PIN yeniden sorulur. Açılışta girilen PIN yetişkin içeriği de açar."},
    {T::adultPinAtLaunchNeedsPin, u"Set a PIN first to use this.",
     u"Bunun için önce bir PIN koyun."},
    {T::hideAdultWatched, u"Hide Adult Content in History", u"Geçmişte Yetişkin İçeriği Gizle"},
    {T::hideAdultWatchedSub, u"Films, series and channels in adult categories are still marked watched but don't show in What I watched, the recently watched rows or as watched.",
     u"Yetişkin kategorilerindeki film, dizi ve kanallar izlendi olarak kaydedilir ama İzlediklerim'de, son izlenenlerde ve izlendi işaretlerinde görünmez."},
    // Playback and shortcuts
    {T::settingsAutoPlayNext, u"Auto-Play Next", u"Otomatik Sıradakine Geç"},
    {T::settingsAutoPlayNextSub, u"When a movie, episode or file ends, the next one starts after a 10-second countdown. Never on live TV.",
     u"Bir film, bölüm veya dosya bitince sıradaki, 10 saniyelik geri sayımdan sonra başlar. Canlı yayında olmaz."},
    {T::shortcutsTitle, u"Shortcuts", u"Kısayollar"},
    {T::shortcutsSkipMaster, u"Seek Shortcuts", u"Sarma Kısayolları"},
    {T::shortcutsSingleSkip, u"Skip Amount", u"Atlama Süresi"},
    {T::shortcutsHoldEnabled, u"Hold to Fast-Forward", u"Sardırmak İçin Basılı Tutun"},
    {T::skipSecondsField, u"Seconds", u"Saniye"},
    {T::controlsHideTitle, u"Controls Hide After", u"Kontrollerin Kapanma Süresi"},
    {T::channelInfoTitle, u"Channel Info Duration", u"Kanal Bilgisi Süresi"},
    {T::channelInfoSub, u"How long the logo, name and now / next band stays up when a channel opens or changes. Off shows none.",
     u"Kanal açılınca ya da değişince logo, ad ve şimdi / sonra bandı bu kadar ekranda kalır. Kapalı seçilirse hiç çıkmaz."},
    // Subtitles, languages and home media
    {T::subtitleSettingsTitle, u"Subtitles", u"Altyazılar"},
    {T::subtitleEncoding, u"Character Encoding", u"Karakter Kodlaması"},
    {T::subtitleEncodingHint, u"Fixes wrong letters in subtitles (e.g. þ ð ý instead of ş ğ ı).",
     u"Altyazıdaki bozuk harfleri düzeltir (ör. ş ğ ı yerine þ ð ý görünüyorsa)."},
    {T::subtitleStyleTitle, u"Subtitle Style", u"Altyazı Stili"},
    {T::subtitleStylePreview, u"Sample subtitle", u"Örnek altyazı"},
    {T::subtitleStyleTextColor, u"Text Color", u"Metin Rengi"},
    {T::subtitleStyleBackground, u"Background", u"Arka Plan"},
    {T::subtitleStyleOutline, u"Outline", u"Kenarlık"},
    {T::subtitleStyleBold, u"Bold", u"Kalın"},
    {T::subtitleSizeSmaller, u"Smaller", u"Küçült"},
    {T::subtitleSizeLarger, u"Larger", u"Büyüt"},
    {T::subSvcTitle, u"Subtitle services", u"Altyazı servisleri"},
    {T::subSvcSubtitle, u"Subtitles from the internet: OpenSubtitles, SubSource",
     u"İnternetten altyazı: OpenSubtitles, SubSource"},
    {T::langSettingsTitle, u"Audio and Subtitle Languages", u"Ses ve Altyazı Dilleri"},
    {T::langLockedSubtitle, u"Choose your preferences, see the match badge on posters, list only matching titles.",
     u"Tercihlerinizi seçin, afişlerde uygunluk işaretini görün, sadece uyanları listeleyin."},
    {T::audioWanted, u"Audio Languages I Want", u"İstediğim Ses Dilleri"},
    {T::audioBlocked, u"Audio Languages I Don't Want (Dubbing)",
     u"İstemediğim Ses Dilleri (Dublaj)"},
    {T::subsRequired, u"Required Subtitles", u"Olması Gereken Altyazılar"},
    {T::nativeOk, u"Count Turkish Productions as Matching", u"Yerli Yapımlar Uygun Sayılsın"},
    {T::nativeOkSubtitle, u"Turkish movies/series in their original language need no dubbing or subtitles",
     u"Orijinal dili zaten Türkçe olan film/diziler"},
    {T::settingsShowHidden, u"Show hidden files", u"Gizli dosyaları göster"},
    {T::settingsShowHiddenSub, u"Files starting with a dot (like .DS_Store) and system folders (Recycle Bin, @eaDir…). Off, they are left out at home and over an outside address alike.",
     u"Nokta ile başlayan dosyalar (.DS_Store gibi) ve sistem klasörleri (Geri Dönüşüm Kutusu, @eaDir…). Kapalıyken evde de dış ağdan bağlanınca da listelenmez."},
    {T::postersAutoTitle, u"Fetch posters automatically", u"Afişleri kendiliğinden getir"},
    {T::postersAutoSub, u"Items added later to folders you marked as movies or series get their posters too.",
     u"Film ya da dizi olarak işaretlediğiniz klasörlere sonradan eklenenlerin afişi de kendiliğinden gelir."},
    // Downloads
    {T::offlineTermsLiability, u"The app's maker accepts no liability for how you use this feature.",
     u"Uygulamanın yapımcısı bu özelliğin kullanımından doğan hiçbir sorumluluğu kabul etmez."},
    // Television
    {T::tvIptvAccounts, u"IPTV Accounts", u"IPTV Hesapları"},
    {T::tvAccountNoneYet, u"No IPTV account on this TV yet.", u"Bu TV'de henüz IPTV hesabı yok."},
    {T::tvAutostartTitle, u"Start When the TV Turns On", u"TV Açılınca Otomatik Başlat"},
    {T::tvAutostartSubtitleNew, u"Open Zelvo Player automatically after the TV turns on, so you don't have to launch it each time.",
     u"TV açıldıktan sonra Zelvo Player kendiliğinden açılsın; her seferinde elle açmanıza gerek kalmasın."},
    {T::tvAutostartOn, u"On — opens automatically", u"Açık — otomatik açılıyor"},
    {T::tvAutostartOff, u"Off", u"Kapalı"},
    {T::tvAutoPlayNextOn, u"On — the next one starts by itself",
     u"Açık — sıradaki kendiliğinden başlar"},
    {T::tvClearRecent, u"Clear Recently Watched", u"Son İzlenenleri temizle"},
    {T::tvShowHiddenOn, u"On — hidden files are shown", u"Açık — gizli dosyalar görünür"},
    {T::tvShowHiddenOff, u"Off — hidden files are hidden", u"Kapalı — gizli dosyalar görünmez"},
    {T::tvSyncOn, u"Sync: On", u"Eşitleme: Açık"},
    {T::tvSyncOff, u"Sync: Off", u"Eşitleme: Kapalı"},
    {T::tvSyncNeedsAccount, u"Sync works with an IPTV account. Add one first.",
     u"Eşitleme bir IPTV hesabıyla çalışır. Önce bir hesap ekleyin."},
    {T::tvMediaGridSub, u"Folders and videos as tall poster tiles; off: the detailed list.",
     u"Klasörler ve videolar afiş biçiminde ince uzun kutularda; kapalıyken ayrıntılı liste."},
    {T::tvPosterTitlesSub, u"Title and year always under the posters; when off, only on the focused one.",
     u"Afişlerin altında ad ve yıl hep görünür; kapalıyken yalnız seçili afişte."},
    {T::tvFocusSearchSub, u"The app opens with Search focused.",
     u"Uygulama açılınca Ara seçili gelir."},
    {T::tvOmdbSave, u"Save key", u"Anahtarı kaydet"},
    {T::tvLangIntro, u"Your picks choose the audio and subtitle tracks by themselves while playing.",
     u"Seçimleriniz oynatırken ses ve altyazı izinin kendiliğinden seçilmesinde kullanılır."},
    {T::tvLiveKeysTitle, u"Live Channel Keys", u"Canlı Yayın Tuşları"},
    {T::tvLiveKeysSub, u"What the D-pad arrows do while a live channel plays.",
     u"Canlı yayında ok tuşlarının ne yapacağı."},
    {T::tvArrowPreset, u"Arrow Keys", u"Ok Tuşları"},
    {T::tvFocusPanelOnLive, u"OK opens the channel list", u"OK kanal listesini açar"},
    {T::tvShortcutsSkipSub, u"◀ ▶ skip forward and back in a film.",
     u"◀ ▶ tuşları filmde ileri ve geri atlar."},
    {T::tvShortcutsHoldSub, u"Holding ◀ ▶ (or ⏪ ⏩) starts fast forward / rewind; it goes on when let go. ◀ ▶ change its speed, OK plays.",
     u"◀ ▶ basılı tutulunca (ya da ⏪ ⏩ ile) sarmaya başlar, bırakınca sürer. ◀ ▶ hızı değiştirir, OK oynatır."},
    {T::tvControlsHideSub, u"How long the info bar stays up after a remote key press. It stays while paused.",
     u"Kumandada bir tuşa basınca bilgi çubuğu bu kadar ekranda kalır. Duraklatınca kapanmaz."},
    {T::tvMiniPlayer, u"Small Window", u"Küçük Pencere"},
    {T::tvMiniPlayerSub, u"Back out of the player and it goes on in a small window at the bottom right, with its sound, while you browse.",
     u"Oynatıcıdan Geri ile çıkınca yayın sağ altta küçük pencerede, sesiyle sürer; menülerde gezebilirsiniz."},
    {T::tvMiniSize, u"Window Size", u"Pencere Boyutu"},
    {T::tvTimeShift, u"Don't Miss a Thing When Paused", u"Duraklatınca Kaçırma"},
    {T::tvTimeShiftSub, u"Pause on a channel keeps it coming; ▶ goes on from where you paused, ⏩ goes back to live.",
     u"Canlıda Duraklat'a basınca yayın kaydedilmeye devam eder; ▶ durdurduğunuz yerden sürer, ⏩ canlıya döner."},
    {T::tvLiveCatchUpAsk, u"Ask Before Going Back to Live", u"Canlıya Dönerken Sor"},
    {T::tvLiveCatchUpAskSub, u"After a pause, ⏩ goes back to the live broadcast; ask before it reconnects.",
     u"Duraklatıp devam ettikten sonra ⏩ canlı yayına döner; yeniden bağlanmadan önce sorulsun."},
    // Operations; %1 and %2 stand for their arguments in order
    {T::aboutVersion, u"Version %1", u"Sürüm %1"},
    {T::secondsValue, u"%1 s", u"%1 sn"},
    {T::stepperIncrease, u"Increase: %1", u"Artır: %1"},
    {T::stepperDecrease, u"Decrease: %1", u"Azalt: %1"},
    {T::skipSecondsRange, u"%1 to %2 seconds", u"%1 ile %2 saniye arası"},
    {T::channelCountOne, u"%1 channel", u"%1 kanal"},
    {T::channelCountOther, u"%1 channels", u"%1 kanal"},
    {T::movieCountOne, u"%1 movie", u"%1 film"},
    {T::movieCountOther, u"%1 movies", u"%1 film"},
    {T::seriesCount, u"%1 series", u"%1 dizi"},
    {T::listLastUpdated, u"Last updated: %1 • %2", u"Son güncelleme: %1 • %2"},
};

// Turns a getter name into a UTF-16 literal: tabSettings becomes u"" "tabSettings", and the
// compiler joins the two into u"tabSettings", the prefix of the first covering both.
#define ZELVO_TEXT_NAME(name) u"" #name,
// Expanded from the same list as the enum, so kNames[i] is the name of T(i). Patterns such as
// aboutVersion are not in that list and have no entry here.
constexpr std::u16string_view kNames[] = {ZELVO_APP_TEXTS(ZELVO_TEXT_NAME)};
#undef ZELVO_TEXT_NAME

// aboutVersion is the first id after the plain texts, so its value equals their number. This holds
// as long as new plain texts go into ZELVO_APP_TEXTS and new patterns are placed after
// aboutVersion in the enum.
constexpr auto kPlainCount = std::size_t(T::aboutVersion);

// Proves at compile time that text(TextId) may use the id as an index. A new text therefore needs
// its id and its row at the same position; putting either one elsewhere fails the build instead of
// showing a neighbour's wording.
constexpr bool rowsComplete()
{
    // The sizes come first: T::count is the last enumerator, so its value is the number of ids,
    // and a forgotten or surplus row shows up here before any row is read.
    if (std::size(kRows) != std::size_t(T::count) || std::size(kNames) != kPlainCount)
        return false;
    // With the row count already matched, requiring row i to carry id i also rules out duplicates:
    // an id used twice would sit at an index that is not its own.
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        // If the rows of appearance (1) and themeTitle (2) were swapped, row 1 would carry id 2
        // and the check would fail. An empty text in either language fails it as well.
        if (std::size_t(kRows[i].id) != i || kRows[i].english.empty() || kRows[i].turkish.empty())
            return false;
    }
    return true;
}
// Evaluated while compiling, so it costs nothing at run time and needs no test to trigger it.
static_assert(rowsComplete(), "the text table must hold every id once, in order, in both languages");

// Wraps a table text as a QString that refers to the literal's own characters. Changing the
// returned string makes it take its own copy first, so the table stays as it is. Pass only text
// that outlives every such string, as the literals in kRows do.
QString fromTable(std::u16string_view text)
{
    // The table is static: no copy needed.
    return QString::fromRawData(reinterpret_cast<const QChar *>(text.data()), qsizetype(text.size()));
}

// Gives a Qt view of a standard one, so that names can be hashed and compared with the caller's
// key. It owns nothing and is valid as long as the characters behind it.
QStringView viewOf(std::u16string_view text)
{
    // The length is passed explicitly, so the view does not depend on a terminating zero.
    return QStringView(text.data(), qsizetype(text.size()));
}

// Maps getter names to ids for text(QStringView). Its keys are views into kNames, whose literals
// last for the whole run, so no key can dangle.
const QHash<QStringView, T> &idsByName()
{
    // Built on the first call and only read afterwards. The language guarantees that a local
    // static is initialised once even when several threads arrive together, so callers need no
    // lock.
    static const QHash<QStringView, T> ids = [] {
        QHash<QStringView, T> byName;
        // Stops before the patterns, so their names stay unknown here. Otherwise a lookup by name
        // could return raw text such as "Version %1" with its marker unfilled.
        for (std::size_t i = 0; i < kPlainCount; ++i)
            byName.insert(viewOf(kNames[i]), T(i));
        return byName;
    }();
    return ids;
}

} // namespace

// The one place where a table text is read: the generated getters, the lookup by name and the
// operations with arguments all come through here. The language is asked for on each call through
// isTurkish, so a subclass needs nothing but its localeName.
QString AppLocalizations::text(TextId id) const
{
    // A negative value cast into a TextId becomes a huge unsigned number here, so the single upper
    // bound below covers both ends.
    const auto index = std::size_t(id);
    // T::count equals the number of rows, so it is caught here too and gives an empty string
    // instead of a read past the table.
    if (index >= std::size(kRows))
        return {};
    return fromTable(isTurkish() ? kRows[index].turkish : kRows[index].english);
}

// Resolves a name to an id, then reads it like any other text. Names are matched exactly, case
// included: "tabSettings" is found, "TabSettings" is not.
QString AppLocalizations::text(QStringView key) const
{
    const auto &ids = idsByName();
    // constFind rather than operator[], because the map is shared and constant and an unknown name
    // must not add an entry.
    const auto it = ids.constFind(key);
    // The found value is a TextId, so this calls the other overload and does not recurse. An empty
    // result therefore means an unknown name, since the compile-time check forbids empty table
    // texts.
    return it == ids.constEnd() ? QString() : text(*it);
}

// Lists the names that text(QStringView) accepts. Each of them yields a non-empty text, and the
// pattern names are left out because they need arguments.
QStringList AppLocalizations::keys()
{
    QStringList names;
    names.reserve(qsizetype(kPlainCount));
    // toString copies the characters, so the returned list is independent of the table and may be
    // changed freely.
    for (const auto name : kNames)
        names.append(viewOf(name).toString());
    return names;
}

// Fills the pattern with the version exactly as the caller formatted it; nothing is parsed or
// checked.
QString AppLocalizations::aboutVersion(const QString &version) const
{
    return text(TextId::aboutVersion).arg(version);
}

// Takes the number as text, so the caller decides on decimals: "2.5" gives "2.5 s" in English and
// "2.5 sn" in Turkish.
QString AppLocalizations::secondsValue(const QString &value) const
{
    return text(TextId::secondsValue).arg(value);
}

// Expects a label already in the active language, as only the word around it is translated here.
QString AppLocalizations::stepperIncrease(const QString &label) const
{
    return text(TextId::stepperIncrease).arg(label);
}

// Counterpart of stepperIncrease, with the same expectation of a translated label.
QString AppLocalizations::stepperDecrease(const QString &label) const
{
    return text(TextId::stepperDecrease).arg(label);
}

// The bounds are inserted in the order given, without a check that min is below max.
QString AppLocalizations::skipSecondsRange(int min, int max) const
{
    // Each arg call replaces the lowest marker still present. With 1 and 300 the text goes from
    // "%1 to %2 seconds" to "1 to %2 seconds" and then to "1 to 300 seconds". Chaining works here
    // because a number cannot bring in a new marker.
    return text(TextId::skipSecondsRange).arg(min).arg(max);
}

// Joins three counts into one line. With 0, 1 and 5 it gives "0 channels, 1 movie, 5 series" in
// English and "0 kanal, 1 film, 5 dizi" in Turkish.
QString AppLocalizations::listCounts(qint64 channels, qint64 movies, qint64 series) const
{
    // English has a form of its own for exactly one; Turkish has one form.
    const auto counted = [this](qint64 n, TextId one, TextId other) {
        // Zero takes the second form, as English wants. The choice is made for Turkish as well and
        // has no effect there, because both rows hold the same Turkish text.
        return text(n == 1 ? one : other).arg(n);
    };
    // The commas and the order are fixed for both languages. Series has a single pattern because
    // the English word is the same for one and for many, so it skips the choice above.
    return counted(channels, TextId::channelCountOne, TextId::channelCountOther) + QStringLiteral(", ")
        + counted(movies, TextId::movieCountOne, TextId::movieCountOther) + QStringLiteral(", ")
        + text(TextId::seriesCount).arg(series);
}

// The counts argument is meant to fit the result of listCounts, but any text is accepted; both
// arguments go in unchanged.
QString AppLocalizations::listLastUpdated(const QString &time, const QString &counts) const
{
    // Both arguments go into one arg call, which replaces the markers in a single pass. With two
    // chained calls, a "%2" inside the time text would be taken for the second marker.
    return text(TextId::listLastUpdated).arg(time, counts);
}

// Narrows any locale, or none, to one of the two that lookupAppLocalizations accepts. Calling it
// first is what keeps that lookup from throwing.
QLocale resolveAppLocale(const std::optional<QLocale> &locale)
{
    // The language alone counts: Turkish as used in Cyprus also matches, and the returned locale
    // is built anew from the language, so the caller's territory is dropped.
    if (locale && locale->language() == QLocale::Turkish)
        return QLocale(QLocale::Turkish);
    // Reached for a missing locale and for every language other than Turkish, so English is the
    // fallback.
    return QLocale(QLocale::English);
}

// Makes a new catalogue on each call and keeps none. Catalogues have no state of their own, so two
// for the same language give the same texts.
L10nPtr lookupAppLocalizations(const QLocale &locale)
{
    // Switches on the language, not on the full name, so a British or an American English locale
    // gets the same catalogue.
    switch (locale.language()) {
    case QLocale::English:
        return std::make_shared<AppLocalizationsEn>();
    case QLocale::Turkish:
        return std::make_shared<AppLocalizationsTr>();
    default:
        // An unsupported locale is treated as a caller's mistake rather than quietly answered in
        // English; the fallback belongs to resolveAppLocale. The message carries the locale's name
        // so the source can be found.
        throw std::invalid_argument(
            "AppLocalizations: unsupported locale \"" + locale.name().toStdString()
            + "\"; only en and tr are supported");
    }
}

// Looks at the first preferred language and no further: with German first and Turkish second the
// answer is English. The result is not cached, so a later call reads the system's list again.
L10nPtr deviceL10n()
{
    // The platform's first preferred language; an empty list reads as none.
    const QStringList preferred = QLocale::system().uiLanguages();
    // Stays without a value when the list is empty, which resolveAppLocale turns into English.
    std::optional<QLocale> first;
    if (!preferred.isEmpty())
        first = QLocale(preferred.constFirst());
    // The lookup cannot throw its unsupported-locale error here, because the locale has just been
    // narrowed to one of the two languages.
    return lookupAppLocalizations(resolveAppLocale(first));
}

} // namespace zelvo
