#include "download/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/clock.h"
#include "core/combination.h"
#include "core/fileio.h"
#include "core/text.h"
#include "core/trash.h"
#include "download/cleanup.h"
#include "download/download_run.h"
#include "download/rebuild.h"
#include "fake_fetcher.h"
#include "history/history_file.h"
#include "support/test_support.h"

namespace rendaal {
namespace {

namespace fs = std::filesystem;
using test::Row;

const std::string kStrangle =
    "AEX 0812 00400.00 00420.00; Put: dec 2008 400.00; Call: dec 2008 420.00; Strangle";
const std::vector<Row> kRows = {
    {'C', "19-12-2008", "420,00", "5,20"},
    {'P', "19-12-2008", "400,00", "0,65"},
};

TEST(Gzip, OnlyAWholeStreamWithinTheCapReadsBack) {
    const std::string page(200000, 'x');
    const std::string packed = GzipCompress(page);
    ASSERT_LT(packed.size(), page.size() / 100);
    EXPECT_EQ(GzipDecompress(packed, page.size()), page);
    EXPECT_FALSE(GzipDecompress(packed, page.size() - 1));  // inflates beyond the cap
    EXPECT_FALSE(GzipDecompress(packed.substr(0, packed.size() - 5), page.size()));
    EXPECT_FALSE(GzipDecompress(packed + "x", page.size()));
    EXPECT_FALSE(GzipDecompress("", page.size()));
    EXPECT_FALSE(GzipDecompress("not gzip at all", page.size()));
    EXPECT_EQ(GzipDecompress(GzipCompress(""), 10), "");
}

class ArchiveRun : public ::testing::Test {
protected:
    ArchiveRun() {
        env.clock = &clock;
        env.fetcher = &fetcher;
        env.dataFolder = dir.folder();
        env.lines = [] { return std::vector<std::string>{kStrangle}; };
        env.years = [] { return 1; };
        env.lastHistoryIndexValue = [] { return 0.0; };
        env.indexUrlBase = test::kIndexBase;
        env.optionUrlBase = test::kOptionBase;
        fetcher.Serve(test::kIndexBase,
                      {test::IndexPageHtml("08-12-08", "17:35", " 405,10", "2,00")});
        fetcher.Serve(test::kOptionBase, {test::OptionPageHtml(kRows)});
        state.DataRec.IndexValue = 405;
    }
    std::string Day() const { return dir.folder() + "Archief/2008-12-08/"; }
    std::vector<std::string> PageFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Day())) {
            if (e.path().extension() == ".gz") {
                names.push_back(e.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir dir;
    FixedClock clock{DateTime{2008, 12, 8, 10, 0, 0, 0}};
    test::FakeFetcher fetcher;
    RunEnvironment env;
    DownloadState state;
};

TEST_F(ArchiveRun, KeepsThePagesBehindTheLinesAndTheLastUnreadableOnes) {
    // 10:00 read, 11:00 the site changed (no prices), 12:00 read again, 13:00 changed again.
    ASSERT_EQ(RunDownload(state, env).linesWritten, 1);
    const std::string firstPage = test::ReadAll(Day() + "100000-opties.html.gz");
    fetcher.Serve(test::kOptionBase, {"<html>" + std::string(100, ' ') + "nieuwe opmaak</html>"});
    clock.Set({2008, 12, 8, 11, 0, 0, 0});
    EXPECT_EQ(RunDownload(state, env).linesWritten, 0);
    // Three passes at 11:00, the last one kept; 10:00 is still behind the file's line.
    EXPECT_EQ(PageFiles(),
              (std::vector<std::string>{"100000-index.html.gz", "100000-opties.html.gz",
                                        "110000-index.html.gz", "110000-opties.html.gz"}));
    EXPECT_EQ(test::ReadAll(Day() + "100000-opties.html.gz"), firstPage);

    fetcher.Serve(test::kOptionBase, {test::OptionPageHtml(kRows)});
    clock.Set({2008, 12, 8, 12, 0, 0, 0});
    ASSERT_EQ(RunDownload(state, env).linesWritten, 1);
    // The 10:00 pages are behind no line any more; the last unreadable pass stays.
    EXPECT_EQ(PageFiles(),
              (std::vector<std::string>{"110000-index.html.gz", "110000-opties.html.gz",
                                        "120000-index.html.gz", "120000-opties.html.gz"}));
    const auto kept = GzipDecompress(test::ReadAll(Day() + "110000-opties.html.gz"), 1000);
    EXPECT_NE(kept.value_or("").find("nieuwe opmaak"), std::string::npos);
    const auto entries = ReadArchiveDay(Day(), {2008, 12, 8});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].unreadable);
    EXPECT_EQ(entries[1].written, std::vector<std::string>{HistoryFileName(kStrangle)});
    EXPECT_EQ(entries[1].option->url.rfind(test::kOptionBase, 0), 0u);
}

// The archive in every state a user or a full disk can leave it: the download goes on.
TEST_F(ArchiveRun, AnArchiveThatCannotBeWrittenIsANoteNotAFailure) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> prepare;
        bool archived;
    };
    const Case cases[] = {
        {"a file named Archief",
         [](const std::string& f) { test::WriteAll(f + "Archief", "mine"); }, false},
        {"a symlink named Archief",
         [](const std::string& f) {
             fs::create_directory(f + "elders");
             fs::create_directory_symlink(f + "elders", f + "Archief");
         },
         false},
        {"a file in the day's place",
         [](const std::string& f) {
             fs::create_directory(f + "Archief");
             test::WriteAll(f + "Archief/2008-12-08", "mine");
         },
         false},
        {"a full disk",
         [](const std::string&) {
             SetFaultHook([](FileOp op, std::string_view path) {
                 return op == FileOp::Write && path.find("/Archief/") != std::string_view::npos;
             });
         },
         false},
        {"the day's index a symlink",
         [](const std::string& f) {
             fs::create_directories(f + "Archief/2008-12-08");
             fs::create_directory(f + "elders");
             test::WriteAll(f + "elders/inhoud.txt", "mine");
             fs::create_symlink(f + "elders/inhoud.txt", f + "Archief/2008-12-08/inhoud.txt");
         },
         false},
        {"a dangling symlink with a page's name",
         [](const std::string& f) {
             fs::create_directories(f + "Archief/2008-12-08");
             fs::create_directory(f + "elders");
             fs::create_symlink(f + "elders/gemaakt",
                                f + "Archief/2008-12-08/100000-index.html.gz");
         },
         true},
        {"a writable archive", [](const std::string&) {}, true},
    };
    for (const Case& c : cases) {
        test::TempDir folder;
        env.dataFolder = folder.folder();
        c.prepare(folder.folder());
        const RunResult result = RunDownload(state, env);
        SetFaultHook(nullptr);
        EXPECT_EQ(result.outcome, RunOutcome::Downloaded) << c.name;
        EXPECT_EQ(result.linesWritten, 1) << c.name;
        EXPECT_EQ(result.notes.size(), c.archived ? 0u : 1u) << c.name;
        if (!c.archived && !result.notes.empty()) {
            EXPECT_NE(result.notes[0].find("niet bewaard in het archief"), std::string::npos);
        }
        EXPECT_EQ(ReadArchive(folder.folder()).days.size(), c.archived ? 1u : 0u) << c.name;
        // Nothing of the user's was replaced or followed.
        EXPECT_FALSE(fs::exists(folder.folder() + "elders/2008-12-08")) << c.name;
        EXPECT_FALSE(fs::exists(folder.folder() + "elders/gemaakt")) << c.name;
        if (fs::exists(folder.folder() + "elders/inhoud.txt")) {
            EXPECT_EQ(test::ReadAll(folder.folder() + "elders/inhoud.txt"), "mine") << c.name;
        }
        if (fs::is_regular_file(folder.folder() + "Archief")) {
            EXPECT_EQ(test::ReadAll(folder.folder() + "Archief"), "mine");
        }
        for (const auto& e : fs::recursive_directory_iterator(folder.folder())) {
            EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
        }
    }
}

// A user name and password in the page address belong in the settings file only.
TEST_F(ArchiveRun, NoPasswordOfAnAddressIsWrittenToTheIndex) {
    const std::string withUser = "http://piet:geheim@index.test";
    env.indexUrlBase = withUser;
    fetcher.Serve(withUser, {test::IndexPageHtml("08-12-08", "17:35", " 405,10", "2,00")});
    ASSERT_EQ(RunDownload(state, env).linesWritten, 1);
    const std::string index = test::ReadAll(Day() + "inhoud.txt");
    EXPECT_EQ(index.find("geheim"), std::string::npos) << index;
    EXPECT_EQ(index.find("piet"), std::string::npos) << index;
    EXPECT_NE(index.find("http://index.test"), std::string::npos) << index;
    for (const auto& [text, shown] : std::vector<std::pair<std::string, std::string>>{
             {"http://u:p@h/x?a=b@c", "http://h/x?a=b@c"},
             {"fout bij https://u@h:8080 en ftp://a:b@c/d", "fout bij https://h:8080 en ftp://c/d"},
             {"geen adres: a@b, :// @", "geen adres: a@b, :// @"},
             {"http://h/p@x", "http://h/p@x"}}) {
        EXPECT_EQ(WithoutUrlUserInfo(text), shown);
    }
}

// The rebuild's memory: an index that names one large page in every pass unpacks it once, and a
// day's pages together stay within a cap; a day beyond it is named.
TEST_F(ArchiveRun, RebuildUnpacksEachPageOnceWithinTheDaysCap) {
    ASSERT_EQ(RunDownload(state, env).linesWritten, 1);
    const std::string index = test::ReadAll(Day() + "inhoud.txt");
    const auto page = GzipDecompress(test::ReadAll(Day() + "100000-opties.html.gz"), 1 << 20);
    ASSERT_TRUE(page);
    // 48 passes of one page that does not hold the combination any more: each is tried.
    std::string passes;
    for (int i = 0; i < 48; ++i) {
        passes += "08-12-2008 10:" + TwoDigits(i) +
                  ":00\tgelezen\t100000-index.html.gz\tx\t100000-opties.html.gz\tx\r\n";
    }
    test::WriteAll(Day() + "inhoud.txt", passes);
    test::WriteAll(Day() + "100000-opties.html.gz", GzipCompress("<html>niets</html>" + *page));
    const std::string other = "AEX 0812 00380.00 00440.00; x; y; Strangle";
    RebuildResult result =
        RebuildFromArchive(dir.folder(), {other}, kMaxPageBytes, page->size() + 100);
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_TRUE(result.lostDays.empty()) << result.lostDays.front();
    // The pass that wrote the line now without prices, the good page beside it unlisted: beyond
    // the cap it is not unpacked, and the day is named for the file the index says it had.
    test::WriteAll(Day() + "inhoud.txt", index);
    fs::remove(dir.folder() + HistoryFileName(kStrangle));
    fs::remove(dir.folder() + BackupFileName(HistoryFileName(kStrangle)));
    test::WriteAll(Day() + "095900-opties.html.gz", GzipCompress(*page));
    test::WriteAll(Day() + "100000-opties.html.gz", GzipCompress(std::string(page->size(), ' ')));
    result = RebuildFromArchive(dir.folder(), {kStrangle}, kMaxPageBytes, page->size() + 100);
    ASSERT_EQ(result.lostDays.size(), 1u);
    EXPECT_EQ(
        result.lostDays[0].rfind("08-12-2008 niet hersteld voor " + HistoryFileName(kStrangle) +
                                     ": " + Day() + "095900-opties.html.gz niet uitgepakt",
                                 0),
        0u)
        << result.lostDays[0];
    result = RebuildFromArchive(dir.folder(), {kStrangle});
    EXPECT_EQ(result.files[0].dates, std::vector<std::string>{"08-12-2008"});
}

TEST_F(ArchiveRun, PagesOfAnotherDayInADayFolderAreThatOtherDays) {
    ASSERT_EQ(RunDownload(state, env).linesWritten, 1);
    // Moved by hand into the next day's folder: they still speak for the 8th only.
    fs::rename(Day(), dir.folder() + "Archief/2008-12-09");
    EXPECT_TRUE(ReadArchiveDay(dir.folder() + "Archief/2008-12-09/", {2008, 12, 9}).empty());
    const ArchiveDays archive = ReadArchive(dir.folder());
    ASSERT_EQ(archive.days.size(), 1u);
    EXPECT_EQ(archive.days.begin()->first, DayNumber(2008, 12, 8));
    // Left with a typing error dated after today only: that line is set aside, not kept.
    const std::string history = dir.folder() + HistoryFileName(kStrangle);
    std::string text = test::ReadAll(history);
    text.replace(text.find("08-12-2008"), 10, "01-01-2099");
    test::WriteAll(history, text);
    fs::remove(dir.folder() + BackupFileName(HistoryFileName(kStrangle)));
    test::WriteAll(dir.folder() + "Regels.dat", kStrangle + "\r\n");
    const RebuildResult rebuilt = RebuildLocked(dir.folder(), {});
    ASSERT_EQ(rebuilt.files.size(), 1u);
    EXPECT_EQ(rebuilt.files[0].dates, std::vector<std::string>{"08-12-2008"});
    EXPECT_EQ(test::ReadAll(history).find("2099"), std::string::npos);
}

// Two machines sharing the data folder both add to the list of archived days; the sync tool
// keeps the other's list as a conflict copy, whose days must not be forgotten.
TEST_F(ArchiveRun, TheOtherMachinesListOfDaysIsMergedIn) {
    fs::create_directories(dir.folder() + "Archief");
    test::WriteAll(dir.folder() + "Archief/dagen.txt", "2008-12-01\r\n");
    const std::string copy = dir.folder() + "Archief/dagen.sync-conflict-20081208-090000-ABC.txt";
    test::WriteAll(copy, "2008-12-01\r\n2008-12-05\r\n");
    EXPECT_EQ(ReadArchive(dir.folder()).listedDays.size(), 2u);
    ASSERT_EQ(RunDownload(state, env).linesWritten, 1);
    EXPECT_EQ(test::ReadAll(dir.folder() + "Archief/dagen.txt"),
              "2008-12-01\r\n2008-12-05\r\n2008-12-08\r\n");
    EXPECT_FALSE(fs::exists(copy));
}

TEST(ArchiveCleanUp, OnlyDaysOlderThanEveryHistoryAndTheAgeLimit) {
    test::TempDir dir;
    const std::string f = dir.folder();
    for (const char* day : {"2008-10-01", "2008-11-03", "2008-12-01", "2008-1-05"}) {
        fs::create_directories(f + "Archief/" + day);
    }
    const std::string a = "AEX 0812 00400.00 00420.00; x; y; Strangle";
    const std::string b = "AEX 0812 00410.00 00410.00; x; y; Straddle";
    const std::string header = std::string(kHistoryHeader) + "\r\n";
    test::WriteAll(f + HistoryFileName(a), header + "04-11-2008 17:35:00; 1; 2; 3; 400\r\n");
    test::WriteAll(f + HistoryFileName(b), header + "01-12-2008 17:35:00; 1; 2; 3; 400\r\n");
    const DateTime now{2008, 12, 8, 12, 0, 0, 0};
    EXPECT_EQ(ArchiveFoldersToCleanUp(f, {a, b}, 30, now),
              (std::vector<std::string>{"Archief/2008-10-01", "Archief/2008-11-03"}));
    EXPECT_EQ(ArchiveFoldersToCleanUp(f, {a, b}, 60, now),
              std::vector<std::string>{"Archief/2008-10-01"});
    // The start's clean-up takes them to the trash, whole, and off the list of days a rebuild
    // would name as lost.
    test::WriteAll(f + "Regels.dat", a + "\r\n" + b + "\r\n");
    test::WriteAll(f + "Archief/dagen.txt", "2008-10-01\r\n2008-11-03\r\n2008-12-01\r\n");
    std::vector<std::string> moved;
    const CleanUpOutcome outcome = CleanUpOldFiles(f, {}, 30, {}, [&](const std::string& path) {
        return MoveToTrash(path, f + "Trash/", now);
    });
    EXPECT_EQ(outcome.trashed,
              (std::vector<std::string>{"Archief/2008-10-01", "Archief/2008-11-03"}));
    EXPECT_TRUE(fs::is_directory(f + "Trash/files/2008-10-01"));
    EXPECT_TRUE(fs::is_directory(f + "Archief/2008-12-01"));
    EXPECT_EQ(ReadArchive(f).listedDays, std::set<int64_t>{DayNumber(2008, 12, 1)});
    // A combination without any readable history may have to be rebuilt from all of it.
    fs::remove(f + HistoryFileName(b));
    EXPECT_EQ(ArchiveFoldersToCleanUp(f, {a, b}, 30, now), std::vector<std::string>{});
    EXPECT_EQ(ArchiveFoldersToCleanUp(f, {}, 30, now), std::vector<std::string>{});
}

}  // namespace
}  // namespace rendaal
