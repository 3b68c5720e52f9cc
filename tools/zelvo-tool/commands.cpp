/*
 * Maps each subcommand name to its usage text and the function that runs it. The table is built
 * once, on the first call, and then shared as a read-only reference. main looks up the first
 * command-line argument in it, hands the remaining arguments to the entry's function and returns
 * that function's result as the process exit code. When the name is absent or unknown, main prints
 * the usage texts instead. The run functions are declared by the included headers, so a new
 * subcommand needs its header here as well as an entry.
 */
#include "tools/zelvo-tool/commands.h"
#include "tools/zelvo-tool/accountcode.h"
#include "tools/zelvo-tool/browse.h"
#include "tools/zelvo-tool/credits.h"
#include "tools/zelvo-tool/episodes.h"
#include "tools/zelvo-tool/handoff.h"
#include "tools/zelvo-tool/m3uconvert.h"
#include "tools/zelvo-tool/lanscan.h"
#include "tools/zelvo-tool/medialist.h"
#include "tools/zelvo-tool/redact.h"
#include "tools/zelvo-tool/shortcuts.h"
#include "tools/zelvo-tool/submatch.h"
#include "tools/zelvo-tool/subquery.h"
#include "tools/zelvo-tool/tskeyframes.h"
#include "tools/zelvo-tool/xmltvindex.h"
#include "tools/zelvo-tool/xtreamdownload.h"

namespace zelvo::tool {

// The reference stays valid until static objects are destroyed at exit, so main can keep it for
// its whole run without copying the map. Calling this again returns the same map.
const QMap<QString, Command> &commands()
{
    // QMap keeps its entries sorted by key, so the order written here doesn't matter: lan-scan is
    // printed before m3u-convert in the help although it stands after it below. Keys must be
    // unique, since a later entry with the same key replaces the earlier one. The key alone
    // selects a command; the name at the start of the usage text is only printed, so a rename has
    // to change both. A run function gets the arguments without the command name, which is why
    // credits finds its duration at index 0.
    static const QMap<QString, Command> all{
        {QStringLiteral("account-code"),
         {QStringLiteral("account-code PROFILE_FILE  (the anonymous sync account code of a saved account, or none)"),
          runAccountCode}},
        {QStringLiteral("browse"),
         {QStringLiteral("browse ACCOUNT_DIR live|movie|series [--user-data FILE] [--category ID] [--query TEXT] "
                         "[--sort ORDER] [--watch all|unwatched|watched] [--match 0|1|2] [--locked]"),
          runBrowse}},
        {QStringLiteral("catalog"),
         {QStringLiteral("catalog [--no-merge] [--show-adult] [--summary] DIR"), runCatalog}},
        {QStringLiteral("credits"),
         {QStringLiteral("credits DURATION_SECONDS CHAPTER_LIST_FILE  (credits start and up-next time)"), runCredits}},
        {QStringLiteral("episodes"),
         {QStringLiteral("episodes SERIES_INFO_FILE  (episodes of a get_series_info answer in display order)"),
          runEpisodes}},
        {QStringLiteral("handoff-open"),
         {QStringLiteral("handoff-open SECRET_KEY_HEX  (the payload of a handoff envelope on standard input, or "
                         "error<TAB>why)"),
          runHandoffOpen}},
        {QStringLiteral("handoff-seal"),
         {QStringLiteral("handoff-seal PUBLIC_KEY_HEX  (standard input sealed to the key as a handoff envelope)"),
          runHandoffSeal}},
        {QStringLiteral("m3u-convert"),
         {QStringLiteral("m3u-convert PLAYLIST_FILE OUTDIR"),
          [](const QStringList &args) { return runM3uConvert(args); }}},
        {QStringLiteral("lan-scan"),
         {QStringLiteral("lan-scan  (the DLNA, SMB, FTP and WebDAV servers of the local network, one a line)"),
          runLanScan}},
        {QStringLiteral("media-get"),
         {QStringLiteral("media-get CONNECTION_FILE ENTRY_ID OUTFILE  (downloads a file of a saved server; "
                         "password from ZELVO_MEDIA_PASSWORD)"),
          runMediaGet}},
        {QStringLiteral("media-list"),
         {QStringLiteral("media-list CONNECTION_FILE FOLDER  (a folder of a saved server; password from "
                         "ZELVO_MEDIA_PASSWORD)"),
          runMediaList}},
        {QStringLiteral("media-play-url"),
         {QStringLiteral("media-play-url CONNECTION_FILE ENTRY_ID  (the URL the player would open; a relay URL "
                         "is served until standard input closes; password from ZELVO_MEDIA_PASSWORD)"),
          runMediaPlayUrl}},
        {QStringLiteral("redact"),
         {QStringLiteral("redact  (lines of standard input, redacted, to standard output)"), runRedact}},
        {QStringLiteral("shortcuts"),
         {QStringLiteral("shortcuts FILE  (player shortcut settings read from a JSON object)"), runShortcuts}},
        {QStringLiteral("sub-decode"),
         {QStringLiteral("sub-decode FILE [--encoding ID] [--hint CODE]  (a subtitle file's text as the player reads it)"),
          runSubDecode}},
        {QStringLiteral("sub-hash"),
         {QStringLiteral("sub-hash FILE_OR_URL  (the OpenSubtitles movie hash, or none)"), runSubHash}},
        {QStringLiteral("sub-query"),
         {QStringLiteral("sub-query FILE_NAME  (the internet subtitle query made from a file name)"), runSubQuery}},
        {QStringLiteral("sub-match"),
         {QStringLiteral("sub-match VIDEO_NAME [--lang CODE]... SUBTITLE_NAME...  (subtitle name scores and picks)"),
          runSubMatch}},
        {QStringLiteral("ts-keyframes"),
         {QStringLiteral("ts-keyframes FILE  (byte offsets of a transport stream's keyframe packets)"),
          runTsKeyframes}},
        {QStringLiteral("xmltv-index"),
         {QStringLiteral("xmltv-index GUIDE_FILE_OR_URL ACCOUNT_DIR"),
          [](const QStringList &args) { return runXmltvIndex(args); }}},
        {QStringLiteral("xtream-download"),
         {QStringLiteral("xtream-download BASE USER PASSWORD DIR"),
          [](const QStringList &args) { return runXtreamDownload(args); }}},
    };
    return all;
}

} // namespace zelvo::tool
