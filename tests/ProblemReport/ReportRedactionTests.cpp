#include "ProblemReport/ReportRedaction.h"
#include "TestSupport/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// A crash report's frames name the program by its path: the path is hidden
// as any other, but the frame's symbol, offset and address after it stay.
TEST(ReportRedaction, NewUserBacktraceFramesKeepTheirOffsetsWhereverTheProgramLies) {
    ReportRedaction redaction("/home/someone", {});
    expectCases(
        redaction,
        {
            {"/home/someone/tools/deruzev(+0x71c5c3)[0x55d4c3a1b5c3]", "~/…(+0x71c5c3)[0x55d4c3a1b5c3]"},
            {"/home/someone/.local/share/deruzev/Deruzev(_ZN7deruzev8AppShell11requestQuitEb+0x1a)[0x7f12]",
             "~/.local/share/…(_ZN7deruzev8AppShell11requestQuitEb+0x1a)[0x7f12]"},
            {"/home/someone/Downloads/Deruzev.AppImage(main+0x2b)[0x401136]\n", "~/Downloads/…(main+0x2b)[0x401136]\n"},
            {"#3 /home/bob/bin/deruzev(+0x10)[0x55aa]", "#3 /home/<redacted>/bin/deruzev(+0x10)[0x55aa]"},
            {"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6(+0x2f1a3)[0x7f00aa10]",
             "/usr/lib/x86_64-linux-gnu/libQt6Core.so.6(+0x2f1a3)[0x7f00aa10]"},
            // A bracket that opens no frame location is part of the path.
            {"~/Clients/plan(v2)/x", "~/…"},
            {"~/Clients/x(+0x1f", "~/…"},
            {"~/Clients/x(+0xzz)[0x1]", "~/…]"},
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

// Secrets written with JSON's escapes are read as a reader would read them:
// the escapes are undone before any rule runs.
TEST(ReportRedaction, FuzzFindingsSecretsBehindEscapesAreHidden) {
    ReportRedaction redaction("/home/someone", {"Fuzzname"}, "someone");
    expectCases(redaction,
                {
                    {R"({"aws_secret_access_key": "wJalrXUtnFEMI\/K7MDENG\/bPxRfiCYEXAMPLEKEY"})",
                     R"({"aws_secret_access_key": "<redacted>"})"},
                    {R"({"blob": "wJalrXUtnFEMI\/K7MDENG\/bPxRfiCYEXAMPLEKEY"})", R"({"blob": "<redacted>"})"},
                    {R"(header Bearer x\/Qw7Er5Ty3Ui1Op9As8Df6 end)", "header Bearer <redacted> end"},
                    {R"(Authorization: Bearer x\/y)", "Authorization: Bearer <redacted>"},
                    {R"(ghp\u005FQw7Er5Ty3Ui1Op9As8Df6Gh4Jk2Lz0Xc5Vb7Nm3)", "<redacted>"},
                    {R"(\/home\/someone\/Documents\/x.txt)", "~/Documents/…"},
                    {R"(\u002Fhome\u002Fsomeone\u002F.config\u002Fx)", "~/.config/…"},
                    {R"(fuzz.person\u0040example.org)", "<redacted>"},
                    {R"(name \u0046uzzname)", "name <redacted>"},
                    {R"(key \u0041KIAIOSFODNN7EXAMPLE)", "key <redacted>"},
                    {R"(user F\u0075zzname here)", "user <redacted> here"},
                    // An escaped backslash before "/" stays: "\\/" reads as a backslash and "/".
                    {R"(a\\/b)", R"(a\\/b)"},
                    {R"(emoji \ud83d\ude00 ok)", "emoji \xF0\x9F\x98\x80 ok"},
                    {R"(lone \ud83d and \u0000 stay)", R"(lone \ud83d and \u0000 stay)"},
                });
}

// A second pass over a redacted text changes nothing: every rule leaves
// behind only what it would leave again.
TEST(ReportRedaction, RedactionIsIdempotent) {
    const ReportRedaction redaction("/home/someone", {"Fuzzname", "Fuzz Name", "redacted"}, "someone");
    const std::vector<std::string> tricky = {
        R"(a\\/b \\\/c \u005C/d \u\u0041BCD)",
        "Authorization: Bearer abc",
        "token = bearer <redacted>",
        "password: Basic",
        "https://example.org/p?<redacted>",
        "https://example.org/p?q=1#frag",
        "https://u:p@example.org/x?y",
        "http://example.org/?",
        "~/Documents/… ~/… ~/.local/share/x/y",
        "/home/<redacted>/x /media/a b/c/d /run/media/u/Disk/x",
        "mail <redacted>@example.org a@b.co",
        "cookie='<redacted>' session=\"<redacted>\" secret=<redacted>x",
        "api key: k api_key=\"v\" API-KEY:x",
        "ghp_Qw7Er5Ty3Ui1Op9As8Df6Gh4Jk2Lz0Xc5Vb7Nm3<redacted>",
        "Redacted REDACTED <Redacted>",
        "\\u0041KIAIOSFODNN7EXAMPLE",
        "10.1.2.3 fe80::1 00:11:22:33:44:55",
    };
    // The tricky texts, and pieces of them joined at random with words that
    // stand beside secrets (a fixed seed: the same texts every run).
    const std::vector<std::string> pieces = {
        "token",    "=",
        ":",        " ",
        "\"",       "'",
        "Bearer ",  "\\/",
        "\\",       "u002F",
        "\\u0041",  "/home/someone",
        "/",        "~",
        "?",        "#",
        "@",        "example.org",
        "Fuzzname", "<redacted>",
        "ghp_",     "Qw7Er5Ty3Ui1Op9As8Df6Gh4Jk2Lz0Xc5Vb7Nm3",
        "https://", "\n",
        "password", "x",
        "1",        ".",
        "-",        "api key",
        "…",        "/media/",
        "eyJ",      "A",
    };
    std::vector<std::string> inputs = tricky;
    std::mt19937 random(20261216);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(1, 24);
    for (int text = 0; text < 400; ++text) {
        std::string input;
        for (int piece = count(random); piece > 0; --piece) {
            input += pieces[pick(random)];
        }
        inputs.push_back(std::move(input));
    }
    for (const auto& input : inputs) {
        const auto once = redaction.apply(input);
        EXPECT_EQ(redaction.apply(once), once) << input;
    }
}

// The secret rule that follows keys looks at each separator once: a key name
// inside a long word, and values that are not there, are passed over.
TEST(ReportRedaction, KeyValuesAreFoundWithoutLookingBackTwice) {
    ReportRedaction redaction("/home/someone", {});
    expectCases(redaction, {
                               {"my_session.id = abc;next", "my_session.id = <redacted>;next"},
                               {"\"db-password\"\n:\n 'p w'", "\"db-password\"\n:\n '<redacted>'"},
                               {"api key: k1", "api key: <redacted>"},
                               {"the key: k1", "the key: k1"},
                               {"password= \"unclosed", "password= \"unclosed"},
                               {"token==x", "token=<redacted>"},
                               {"a=1 token: b=2", "a=1 token: <redacted>"},
                               {"cookie: basic", "cookie: <redacted>"},
                           });
    const std::string longWord(100'000, 'a');
    EXPECT_EQ(redaction.apply(longWord + "token" + longWord + "=v"), longWord + "token" + longWord + "=<redacted>");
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
