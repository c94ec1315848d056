#include "Support/ProblemReport/ReportRedaction.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace duruzivoza {
namespace {

struct Case {
    const char* input;
    const char* expected;
};

void expectCases(const ReportRedaction& redaction, std::initializer_list<Case> cases) {
    for (auto& item : cases) {
        EXPECT_EQ(redaction.apply(item.input), item.expected) << item.input;
    }
}

TEST(ReportRedaction, PathsBelowTheHomeKeepOnlyAWellKnownFirstFolder) {
    ReportRedaction redaction("/home/someone", {});
    expectCases(redaction, {
                               {"/home/someone/Documents/Taxes/return.pdf", "~/Documents/…"},
                               {"/home/someone/Library/Caches/x/y", "~/Library/Caches/…"},
                               {"~/Library/Preferences", "~/Library/Preferences"},
                               {"~/Documents", "~/Documents"},
                               {"~/Clients/Acme/x", "~/…"},
                               {"~/Clients", "~/…"},
                               {"open ~/Documents/Tax Returns/x.pdf failed", "open ~/Documents/… failed"},
                               {"~/.cache/deruzev/x.db: 13", "~/.cache/…: 13"},
                               {"~/.local/share/Trash/files/a", "~/.local/share/…"},
                               {"~/.local/bin/tool", "~/…"},
                               {"\"~/.config/app/x\"", "\"~/.config/…\""},
                           });
}

TEST(ReportRedaction, TheHomeIsReplacedInEverySpellingOnlyWhereAComponentEnds) {
    ReportRedaction redaction("/home/al", {}, "al");
    expectCases(redaction, {
                               {"/home/alice/x", "/home/<redacted>/x"},
                               {"/home/al", "~"},
                               {"at /home/al.", "at ~."},
                               {"{\"p\":\"\\/home\\/al\\/Music\\/x\"}", "{\"p\":\"~/Music/…\"}"},
                               {"~al/Music/a", "~/Music/…"},
                           });
    ReportRedaction spaced("/home/al b", {});
    EXPECT_EQ(spaced.apply("file:///home/al%20b/Videos/x.mkv"), "file://~/Videos/…");
}

TEST(ReportRedaction, AnEmptyHomeReplacesNothingButTheOtherStepsRun) {
    ReportRedaction redaction("", {});
    EXPECT_EQ(redaction.apply("/home/bob/x and ~ alone"), "/home/<redacted>/x and ~ alone");
}

TEST(ReportRedaction, OtherHomesAndVolumeLabelsAreHidden) {
    ReportRedaction redaction("/home/me", {});
    expectCases(redaction, {
                               {"/Users/Shared/file", "/Users/Shared/file"},
                               {"/Users/other/x", "/Users/<redacted>/x"},
                               {"/Volumes/Backup Disk/x", "/Volumes/<redacted>/x"},
                               {"/var/home/bob/x", "/var/home/<redacted>/x"},
                               {"/media/bob/My Big Disk/a", "/media/<redacted>/<redacted>/a"},
                               {"/run/media/bob/USB/a", "/run/media/<redacted>/<redacted>/a"},
                               {"/mnt/data/a", "/mnt/<redacted>/a"},
                               {"/home/bob failed to open /etc/x", "/home/<redacted> failed to open /etc/x"},
                           });
}

TEST(ReportRedaction, MachineIdentifierValuesAreHiddenAndOtherKeysStay) {
    ReportRedaction redaction("/home/me", {});
    EXPECT_EQ(redaction.apply(R"({"crashReporterKey" :  "ABC", "bootSessionUUID":"x", "other": "y"})"),
              R"({"crashReporterKey" :  "<redacted>", "bootSessionUUID":"<redacted>", "other": "y"})");
}

TEST(ReportRedaction, SecretsAddressesAndIdentifiersAreHidden) {
    ReportRedaction redaction("/home/me", {}, {}, {"0123456789abcdef0123456789abcdef"});
    expectCases(redaction, {
                               {"mail al.b+x@example.co.uk now", "mail <redacted> now"},
                               {"https://user:pw@host.example/p?q=1#f", "https://<redacted>@host.example/p?<redacted>"},
                               {"token=abc123 rest", "token=<redacted> rest"},
                               {"\"api_key\": \"k-1\"", "\"api_key\": \"<redacted>\""},
                               {"Authorization: Bearer abc.def", "Authorization: Bearer <redacted>"},
                               {"password: hunter2", "password: <redacted>"},
                               {"jwt eyJhbGciOi.eyJzdWIi.sig-1", "jwt <redacted>"},
                               {"id 0123456789ABCDEF0123456789ABCDEF.", "id <redacted>."},
                               {"mac 00:1a:2B:3c:4d:5e up", "mac <redacted> up"},
                               {"to 192.168.1.20:8080 and 127.0.0.1:53", "to <redacted>:8080 and 127.0.0.1:53"},
                               {"v6 fe80::1%eth0 and ::1", "v6 <redacted> and ::1"},
                               {"at 04:01:16 error 13", "at 04:01:16 error 13"},
                               {"version 1.2.3", "version 1.2.3"},
                               {"session ended", "session ended"},
                           });
}

// A token or a long random run goes wherever it stands; the rules that keep a
// path or a symbol name keep only what is not secret-shaped.
TEST(ReportRedaction, RedactionTableOfTokensWhereverTheyStand) {
    const std::string token = "ghp_AbCdEf0123456789GhIjKlMnOpQrStUvWx12";
    const std::string hex = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b";
    const std::string symbol = "_ZN10duruzivoza15ReportRedaction5applyESt17basic_string_viewIcSt11char_traitsIcEE";
    ReportRedaction redaction("/home/someone", {});
    struct Row {
        std::string input;
        std::string expected;
    };
    std::vector<Row> rows = {
        {"GET /" + token + " HTTP/1.1", "GET /<redacted> HTTP/1.1"},
        {"open /tmp/build/" + token + " failed", "open /tmp/build/<redacted> failed"},
        {"open /tmp/build/" + token + "/x.json failed", "open /tmp/build/<redacted>/x.json failed"},
        {"/" + token, "/<redacted>"},
        {"_ZN" + token, "_ZN<redacted>"},
        {"_ZN" + token + "Ev", "_ZN<redacted>"},
        {"frame " + symbol + "+0x1a", "frame " + symbol + "+0x1a"},
        {"_ZN3foo" + hex, "<redacted>"},
        {"_ZN3foo40" + hex + "Ev", "<redacted>"},
        {"https://example.com/" + token, "https://example.com/<redacted>"},
        {"https://example.com//api/" + token + "/x", "https://example.com//api/<redacted>/x"},
        {"\"" + token + "\"", "\"<redacted>\""},
        {"'" + token + "'", "'<redacted>'"},
        {"{\"value\":\"" + token + "\",\"n\":1}", "{\"value\":\"<redacted>\",\"n\":1}"},
        {"{\"path\":\"\\/srv\\/" + token + "\"}", "{\"path\":\"/srv/<redacted>\"}"},
        {"prefix" + token + "suffix", "prefix<redacted>"},
        {"x-" + token, "x-<redacted>"},
        {"cache /var/cache/" + hex + "/index", "cache /var/cache/<redacted>/index"},
        {"key /keys/AKIAIOSFODNN7EXAMPLE.txt", "key /keys/<redacted>.txt"},
        {"slack xoxb-1234567890-abcdefghij", "slack <redacted>"},
        {"token=" + token, "token=<redacted>"},
        {"Authorization: Bearer " + token, "Authorization: Bearer <redacted>"},
        {"/home/someone/Documents/" + token, "~/Documents/<redacted>"},
        {"/home/someone/" + token, "~/<redacted>"},
        {"mail al.b@example.org " + token, "mail <redacted> <redacted>"},
        // What stays: paths, symbol names and words without a secret-shaped part.
        {"/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6", "/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6"},
        {"/opt/AVeryLongFolderNameWithoutAnyDigitsInIt/a", "/opt/AVeryLongFolderNameWithoutAnyDigitsInIt/a"},
        {"/srv/a1/b2/c3/d4/e5/f6/g7/h8/i9/j0/k1/l2", "/srv/a1/b2/c3/d4/e5/f6/g7/h8/i9/j0/k1/l2"},
        {symbol, symbol},
        {"laughs_at_every_single_thing_here", "laughs_at_every_single_thing_here"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(redaction.apply(row.input), row.expected) << row.input;
    }
}

TEST(ReportRedaction, NamesAreHiddenLongestFirstAndOnlyAsWholeWords) {
    ReportRedaction redaction("/home/me", {"Al", "Alice Doe", "Alice", "Doe", "Studio", "李", "李明"});
    EXPECT_EQ(redaction.names(), (std::vector<std::string>{"Alice Doe", "Studio", "Alice", "Doe", "Al", "李明"}));
    expectCases(redaction, {
                               {"ALICE DOE wrote", "<redacted> wrote"},
                               {"StudioOne stays", "StudioOne stays"},
                               {"Studio. studio-2", "<redacted>. <redacted>-2"},
                               {"user 李明 here", "user <redacted> here"},
                               {"Albert", "Albert"},
                           });
}

TEST(ReportRedaction, PersonalNamesReadTheHostFilesBelowTheRoot) {
    test::TemporaryFolder root;
    root.write("etc/hostname", "desk-7\n");
    root.write("etc/machine-info", "ICON_NAME=computer\nPRETTY_HOSTNAME=\"Al's Desk\"\n");
    auto names = ReportRedaction::personalNames(root.path());
    EXPECT_NE(std::find(names.begin(), names.end(), "desk-7"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Al's Desk"), names.end());

    root.write("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    auto identifiers = ReportRedaction::machineIdentifiers(root.path());
    EXPECT_NE(std::find(identifiers.begin(), identifiers.end(), "01234567-89ab-cdef-0123-456789abcdef"),
              identifiers.end());
}

} // namespace
} // namespace duruzivoza
