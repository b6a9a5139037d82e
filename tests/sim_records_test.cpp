// Facts about the simulated board's records: the text they format by hand, the
// trace lines, and how a record file reaches its target (only when complete,
// never over a file held open, read by the process or another record's, never
// into a folder or a block device, through links, and what is said on
// standard error when a write fails).
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "read_files.h"
#include "scratch_folder.h"
#include "sim/motion.h"
#include "sim/preview_writer.h"
#include "sim/record_file.h"
#include "sim/record_text.h"
#include "sim/trace_text.h"
#include "sim/trace_writer.h"
#include "sim/unnamed_file.h"

namespace {

namespace fs = std::filesystem;
using board::sim::RecordFile;
using board::sim::RecordText;
using board::sim::Sink;
using board::sim::TraceWriter;

using test_support::contentOf;
using test_support::writeFile;

// "" when the texts are equal, else the first line where they differ: a long
// trace shows as one line, not as a diff of megabytes.
std::string firstDifference(const std::string& got, const std::string& expected) {
  // Both texts are walked one getline at a time, and the walk stops at the first line that
  // differs.
  std::istringstream a(got), b(expected);
  std::string lineA, lineB;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    // getline drops a final newline, so "a\n" and "a" match line by line; the whole comparison
    // then returns "line ends differ".
    if (!moreA && !moreB) return got == expected ? "" : "line ends differ";
    // When one text runs out first, its side shows as "<end>".
    if (!moreA || !moreB || lineA != lineB) {
      return "line " + std::to_string(line) + ": got \"" + (moreA ? lineA : "<end>") +
             "\", expected \"" + (moreB ? lineB : "<end>") + "\"";
    }
  }
}

// What a RecordText writes, read back from a scratch file.
std::string formatted(const std::function<void(RecordText&)>& write) {
  // The RecordText gets only the descriptor, so the stdio stream is used solely to read the text
  // back.
  std::FILE* scratch = std::tmpfile();
  {
    // The inner scope checks finish() and destroys the writer before anything is read back.
    RecordText out(fileno(scratch), Sink::newFile);
    write(out);
    EXPECT_EQ(out.finish(), 0);
  }
  // Writes through the descriptor leave the shared offset at the end, so the offset is rewound to
  // the start before reading.
  std::rewind(scratch);
  std::string text;
  for (int c; (c = std::fgetc(scratch)) != EOF;) text += static_cast<char>(c);
  std::fclose(scratch);
  return text;
}

// The expected texts fix the edge cases: 759.5 at 0 places gives "760"; -0.0001 at 2 places gives
// "0.00" with no minus; NaN gives "0.00"; 1e300 is capped at 9000000000000000; a request for 9
// places prints 6.
TEST(RecordText, NumbersAsPrintfWouldWriteThem) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.0, 0, "0"},
      {760.0, 0, "760"},
      {759.5, 0, "760"},
      {12.345, 2, "12.35"},
      {-4052.8, 3, "-4052.800"},
      {0.0021316, 5, "0.00213"},
      {-0.0001, 2, "0.00"},
      {1e300, 3, "9000000000000000.000"},
      {0.0 / 0.0, 2, "0.00"},
      {101320.04, 3, "101320.040"},
      {5.0, 9, "5.000000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatted([&](RecordText& out) { out.fixed(c.value, c.decimals); }), c.text)
        << c.value << " to " << c.decimals << " places";
  }
  // number takes unsigned 64-bit values and signedNumber takes signed ones; INT64_MIN must print
  // whole even though its magnitude does not fit in int64.
  EXPECT_EQ(formatted([](RecordText& out) {
              out.number(0).text(" ").number(UINT64_MAX).text(" ").signedNumber(INT64_MIN);
              out.text(" ").signedNumber(-7).text(" ").signedNumber(INT64_MAX);
            }),
            "0 18446744073709551615 -9223372036854775808 -7 9223372036854775807");
  using board::WideCount;
  // WideCount takes its high word first: WideCount(1, 0) is 2^64 = 18446744073709551616, and
  // WideCount(2, 9223371996052586505) is 2 * 2^64 + 9223371996052586505 = 46116860143471689737.
  EXPECT_EQ(formatted([](RecordText& out) {
              out.number(WideCount()).text(" ").number(WideCount(0, UINT64_MAX)).text(" ");
              out.number(WideCount(1, 0)).text(" ").number(WideCount(2, 9223371996052586505u));
              out.text(" ").number(WideCount(UINT64_MAX, UINT64_MAX));
            }),
            "0 18446744073709551615 18446744073709551616 46116860143471689737 "
            "340282366920938463463374607431768211455");
}

// A known code prints its system text in parentheses, and an unknown one prints as "(error N)".
TEST(RecordText, ErrorsAsTheSystemNamesThem) {
  EXPECT_EQ(formatted([](RecordText& out) { out.errorOf(ENOSPC); }), "(No space left on device)");
  EXPECT_EQ(formatted([](RecordText& out) { out.errorOf(EPIPE); }), "(Broken pipe)");
  EXPECT_EQ(formatted([](RecordText& out) { out.errorOf(99999); }), "(error 99999)");
}

// 5000 lines of about ten bytes each exceed the writer's buffer, so the text crosses several
// writes.
TEST(RecordText, TextLongerThanItsBufferArrivesWhole) {
  std::string longText;
  for (int i = 0; i < 5000; ++i) longText += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(
      firstDifference(formatted([&](RecordText& out) { out.text(longText.c_str()); }), longText),
      "");
}

// Every write to /dev/full fails with ENOSPC; 3000 copies of 27 bytes force writes before finish.
TEST(RecordText, KeepsTheFirstFailure) {
  const int full = open("/dev/full", O_WRONLY);
  if (full < 0) GTEST_SKIP() << "no /dev/full on this system";
  RecordText out(full, Sink::console);
  for (int i = 0; i < 3000; ++i) out.text("more than a buffer of text ");
  EXPECT_EQ(out.finish(), ENOSPC);
  // A second finish returns the same error, so the failure is kept rather than cleared.
  EXPECT_EQ(out.finish(), ENOSPC);
  close(full);
}

// A small run: power-up, one X pulse forward, two Y pulses back, then a wait;
// with plot, drawn as it goes.
board::sim::MotionModel smallRun(int32_t waitMs, board::sim::PlotWriter* plot = nullptr) {
  // Board calls add up to 19: open, eight clears, set 3 and set 6, set 2, the X pulse (two calls),
  // clear 5 and two Y pulses (four calls).
  board::sim::MotionModel m;
  // The sink is registered before any motion, so the first corner at (0, 0) reaches the plot.
  if (plot != nullptr) m.onCorner(board::sim::PlotWriter::atCorner, plot);
  m.open(0);
  for (int32_t output = 1; output <= 8; ++output) m.clear(output);
  m.set(3);
  m.set(6);
  // Setting output 2 makes the X pulse positive; clearing output 5 later makes both Y pulses
  // negative, ending at (1, -2).
  m.set(2);
  m.set(1);
  m.clear(1);
  m.clear(5);
  for (int i = 0; i < 2; ++i) {
    m.set(4);
    m.clear(4);
  }
  // A wait adds to waitMilliseconds and is not a board call.
  m.wait(waitMs);
  return m;
}

// The plot of smallRun(waitMs), as a PlotWriter leaves it in a new file.
std::string plotOfSmallRun(int32_t waitMs, bool interrupted) {
  // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
  char folder[] = "/tmp/sim_plot.XXXXXX";
  if (mkdtemp(folder) == nullptr) return "no scratch folder";
  const std::string target = std::string(folder) + "/run.svg";
  board::sim::PlotWriter plot;
  plot.start(target.c_str(), nullptr, 0);
  // finish is given the finished model so it can write the end point and the caption; true means
  // every write reached the file.
  EXPECT_TRUE(plot.finish(smallRun(waitMs, &plot), interrupted));
  const std::string svg = contentOf(target);
  fs::remove_all(folder);
  return svg;
}

// Collects the contents of each text element after the caption group's opening tag, in order.
std::vector<std::string> captionOf(const std::string& svg) {
  std::vector<std::string> lines;
  for (std::size_t at = svg.find("\">", svg.find("<g id=\"caption\"")); at != std::string::npos;) {
    const std::size_t start = svg.find("<text", at);
    if (start == std::string::npos) break;
    // The content starts after the '>' that closes the opening tag, which skips the attributes.
    const std::size_t open = svg.find('>', start) + 1;
    const std::size_t close = svg.find("</text>", open);
    lines.push_back(svg.substr(open, close - open));
    at = close;
  }
  return lines;
}

// Each figure follows from smallRun: direction writes are 2 per axis (the power-up clear plus set
// 2 or clear 5), and there are 2 segments, the X run and then the Y run.
TEST(PreviewWriters, TheReportAsJson) {
  const auto m = smallRun(3723004);
  for (bool interrupted : {false, true}) {
    EXPECT_EQ(
        formatted([&](RecordText& out) { board::sim::writeReport(out, m, interrupted); }),
        std::string("{\n"
                    "  \"board_calls\": 19,\n"
                    "  \"pulses\": {\"x_positive\": 1, \"x_negative\": 0, \"y_positive\": 0, "
                    "\"y_negative\": 2},\n"
                    "  \"direction_writes\": {\"x\": 2, \"y\": 2},\n"
                    "  \"position\": {\"x\": 1, \"y\": -2},\n"
                    "  \"extent\": {\"x_min\": 0, \"x_max\": 1, \"y_min\": -2, \"y_max\": 0},\n"
                    "  \"wait_ms\": 3723004,\n"
                    "  \"run_lines_on\": {\"3\": true, \"6\": true},\n"
                    "  \"segments\": 2,\n"
                    "  \"interrupted\": ") +
            (interrupted ? "true" : "false") + "\n}\n");
  }
}

TEST(PreviewWriters, TheCaptionReadsLikeTheReport) {
  // These lines match the report's figures; the drawing size of 1 x 2 steps is the width of each
  // extent, X 0 to 1 and Y -2 to 0.
  const std::vector<std::string> common = {"X pulses 1 positive, 0 negative; direction writes 2",
                                           "Y pulses 0 positive, 2 negative; direction writes 2",
                                           "End at (1, -2) steps; extent X 0 to 1, Y -2 to 0",
                                           "Run lines at the end: 3 on, 6 on; 2 straight segments"};
  struct Case {
    int32_t waitMs;
    bool interrupted;
    const char* first;
    const char* last;
  };
  // Waits round to the nearest second as h:mm:ss: 3723004 ms is 1:02:03, 59499 ms is 0:00:59, and
  // 59500 ms rounds up to 0:01:00.
  const Case cases[] = {
      // No scale handed over: the size in motor steps; the waits to the nearest second.
      {3723004, false, "Drawing: 1 x 2 motor steps; waits 1:02:03, 3723004 ms; 19 board calls",
       nullptr},
      {0, false, "Drawing: 1 x 2 motor steps; waits 0:00:00, 0 ms; 19 board calls", nullptr},
      {59499, true, "Drawing: 1 x 2 motor steps; waits 0:00:59, 59499 ms; 19 board calls",
       "Interrupted by a signal: the motion up to that moment"},
      {59500, false, "Drawing: 1 x 2 motor steps; waits 0:01:00, 59500 ms; 19 board calls",
       nullptr},
  };
  for (const Case& c : cases) {
    const std::string svg = plotOfSmallRun(c.waitMs, c.interrupted);
    std::vector<std::string> expected = {c.first};
    expected.insert(expected.end(), common.begin(), common.end());
    // The interruption line is added only when finish was told the run was interrupted.
    if (c.last != nullptr) expected.push_back(c.last);
    EXPECT_EQ(captionOf(svg), expected) << c.first;
    // The points are the two corners (0,0) and (1,0) plus the end (1,-2).
    EXPECT_NE(svg.find("points=\"0,0 1,0 1,-2\""), std::string::npos) << svg;
  }
}

// SET_LINES and CLEAR_LINES hold a text and its length for each output 0 to 8, and each must equal
// the trace line for that call.
TEST(TraceLines, ReadyMadeLinesAreTheTraceLines) {
  const char* const setLines[] = {"set 0\n", "set 1\n", "set 2\n", "set 3\n", "set 4\n",
                                  "set 5\n", "set 6\n", "set 7\n", "set 8\n"};
  const char* const clearLines[] = {"clear 0\n", "clear 1\n", "clear 2\n", "clear 3\n", "clear 4\n",
                                    "clear 5\n", "clear 6\n", "clear 7\n", "clear 8\n"};
  for (int32_t output = 0; output <= 8; ++output) {
    const auto& set = board::sim::SET_LINES[output];
    const auto& clear = board::sim::CLEAR_LINES[output];
    EXPECT_EQ(std::string(set.text, set.length), setLines[output]);
    EXPECT_EQ(std::string(clear.text, clear.length), clearLines[output]);
  }
}

// The fixture supplies dir_, path() and saidText() from ScratchFolder, and reads standard error
// and folder contents for the checks.
class RecordFiles : public test_support::ScratchFolder {
 protected:
  // Standard error since the last call, one entry per line.
  std::vector<std::string> said() {
    std::istringstream text(saidText());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // Used to show that a record leaves no file of its own beside the target.
  std::set<std::string> folder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.insert(entry.path().filename());
    return names;
  }
  // Whether new files without a name can be made in the scratch folder.
  bool unnamedFilesHere() const {
    // openUnnamedFile is tried in the scratch folder itself; any descriptor it gives is closed at
    // once, and only success or failure is kept.
    const int folder = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    const int fd = board::sim::openUnnamedFile(folder, 0600);
    if (fd >= 0) close(fd);
    close(folder);
    return fd >= 0;
  }
  // A record keeps the path it is given, as the environment keeps its strings.
  const char* kept(const fs::path& path) { return kept_.emplace_back(path.string()).c_str(); }
  // A file declared read stays declared for the process, and so must its name.
  static const char* keptForTheProcess(const fs::path& path) {
    // The names are static because declared read files outlive any one test.
    static std::deque<std::string> names;
    return names.emplace_back(path.string()).c_str();
  }
  // What a `what` record refused at the start says, as said() gives it.
  static std::vector<std::string> refusal(const std::string& what, const std::string& named,
                                          const char* why) {
    return {"Board " + what + ": cannot write " + named + " (" + why + "); running without a " +
            what + "."};
  }
  // Opens a `what` record at `named`, beside `opened`, and expects it refused at once.
  void expectRefused(const char* what, const std::string& named, const char* why,
                     const RecordFile* const* opened = nullptr, int count = 0) {
    // A refused record reports not writable, and exactly one line is said.
    RecordFile record(what);
    record.open(kept(named), opened, count);
    EXPECT_FALSE(record.writable()) << named;
    EXPECT_EQ(said(), refusal(what, named, why));
  }

  std::deque<std::string> kept_;
};

// The old target keeps its content until complete(), and the new file then takes its place with
// the old permission bits.
TEST_F(RecordFiles, TheTargetChangesOnlyWhenTheRecordIsComplete) {
  writeFile(path("run.json"), "last good report");
  fs::permissions(path("run.json"), fs::perms(0640));
  RecordFile record("report");
  record.open(kept(path("run.json")), nullptr, 0);
  ASSERT_TRUE(record.writable());
  EXPECT_FALSE(record.direct());
  record.write("new ", 4);
  record.write("report", 6);
  EXPECT_EQ(contentOf(path("run.json")), "last good report");
  // The new file has no name until it is complete, where the system can make
  // such files; elsewhere it has a hidden one beside the target.
  EXPECT_EQ(folder().size(), unnamedFilesHere() ? 1u : 2u);
  EXPECT_TRUE(record.complete());
  EXPECT_EQ(contentOf(path("run.json")), "new report");
  EXPECT_EQ(folder(), (std::set<std::string>{"run.json"}));
  EXPECT_EQ(fs::status(path("run.json")).permissions() & fs::perms::all, fs::perms(0640));
  EXPECT_TRUE(said().empty());
}

// A link to a file has the file replaced where it points and stays a link; a dangling link has its
// target created.
TEST_F(RecordFiles, ALinkedTargetIsReplacedWhereTheLinkPoints) {
  fs::create_directory(path("elsewhere"));
  writeFile(path("elsewhere/plot.svg"), "old");
  fs::create_symlink("elsewhere/plot.svg", path("plot.svg"));
  fs::create_symlink(path("later.svg"), path("dangling.svg"));
  struct Case {
    const char* named;
    const char* written;
  };
  for (const Case& c :
       {Case{"plot.svg", "elsewhere/plot.svg"}, Case{"dangling.svg", "later.svg"}}) {
    RecordFile record("plot");
    record.open(kept(path(c.named)), nullptr, 0);
    record.write("new", 3);
    EXPECT_TRUE(record.complete());
    EXPECT_TRUE(fs::is_symlink(path(c.named))) << c.named;
    EXPECT_EQ(contentOf(path(c.written)), "new") << c.named;
  }
}

// Through the link, the record resolves to the held file and is refused.
TEST_F(RecordFiles, AFileThisProcessHoldsOpenIsNeverReplaced) {
  writeFile(path("stepcfg2.txt"), "200 1.0 1\n200 1.0 1\n");
  fs::create_symlink("stepcfg2.txt", path("link.txt"));
  // Held open from the start: refused at once.
  {
    const int held = open(path("stepcfg2.txt").c_str(), O_RDONLY);
    RecordFile record("trace");
    record.open(kept(path("link.txt")), nullptr, 0);
    EXPECT_FALSE(record.writable());
    // A record refused at the start completes as true, because nothing was promised.
    EXPECT_TRUE(record.complete());
    close(held);
    EXPECT_EQ(said(), refusal("trace", path("link.txt").string(), "this program has it open"));
  }
  // Opened by the program after the record: refused when the record is complete.
  {
    RecordFile record("trace");
    record.open(kept(path("stepcfg2.txt")), nullptr, 0);
    record.write("open 0\n", 7);
    // The file is opened after the record is, so the check must be repeated at complete().
    const int held = open(path("stepcfg2.txt").c_str(), O_RDONLY);
    // Not written is lost: the run must not pass as one that kept its records.
    EXPECT_FALSE(record.complete());
    close(held);
    EXPECT_EQ(
        said(),
        (std::vector<std::string>{"Board trace: cannot write " + path("stepcfg2.txt").string() +
                                  " (this program has it open); no trace was written."}));
  }
  // Neither refusal touched the file or left anything beside it.
  EXPECT_EQ(contentOf(path("stepcfg2.txt")), "200 1.0 1\n200 1.0 1\n");
  EXPECT_EQ(folder(), (std::set<std::string>{"stepcfg2.txt", "link.txt"}));
}

TEST_F(RecordFiles, AFileTheProcessReadsIsRefusedAtTheStart) {
  const std::string calibration = "200 1.0 1\n200 1.0 1\n";
  writeFile(path("stepcfg2.txt"), calibration);
  fs::create_symlink("stepcfg2.txt", path("link.txt"));
  fs::create_hard_link(path("stepcfg2.txt"), path("hard.txt"));
  fs::create_directory(path("sub"));
  // Declared names must live as long as the process, so keptForTheProcess holds them.
  process::declareReadFile(keptForTheProcess(path("stepcfg2.txt")));
  // Not there yet: a record must not become the file that is read next.
  process::declareReadFile(keptForTheProcess(path("later.txt")));
  // A symlink, a hard link, a ".." path and a "." path all name the same file, and the last one
  // names a file that does not exist yet.
  const std::string spellings[] = {
      path("stepcfg2.txt").string(), path("link.txt").string(), path("hard.txt").string(),
      dir_.string() + "/sub/../stepcfg2.txt", dir_.string() + "/./later.txt"};
  for (const std::string& named : spellings) {
    RecordFile record("plot");
    record.open(named.c_str(), nullptr, 0);
    EXPECT_FALSE(record.writable()) << named;
    // A write to a refused record is accepted quietly, and complete() still returns true.
    record.write("<svg/>", 6);
    EXPECT_TRUE(record.complete());
    EXPECT_EQ(said(), refusal("plot", named, "this program reads it"));
  }
  // Beside them, a record is written as ever.
  RecordFile other("plot");
  other.open(kept(path("other.svg")), nullptr, 0);
  other.write("<svg/>", 6);
  EXPECT_TRUE(other.complete());
  EXPECT_EQ(contentOf(path("stepcfg2.txt")), calibration);
  EXPECT_EQ(folder(),
            (std::set<std::string>{"stepcfg2.txt", "link.txt", "hard.txt", "sub", "other.svg"}));
  EXPECT_TRUE(said().empty());
}

// A trailing slash, a link to the folder and "/." are each refused with the system's "Is a
// directory" text.
TEST_F(RecordFiles, AFolderIsRefusedAtTheStart) {
  fs::create_directory(path("sub"));
  fs::create_directory_symlink("sub", path("sublink"));
  const std::string spellings[] = {path("sub").string(), path("sub").string() + "/",
                                   path("sublink").string(), dir_.string() + "/."};
  for (const std::string& named : spellings) expectRefused("report", named, "Is a directory");
  EXPECT_TRUE(fs::is_empty(path("sub")));
}

// mknod of a block device needs root, so the test is skipped otherwise.
TEST_F(RecordFiles, ABlockDeviceIsNeverOpened) {
  // Major 240 is for local use: no driver stands behind it, so even a build
  // that opened the node could not write anywhere.
  if (mknod(path("disk").c_str(), S_IFBLK | 0600, makedev(240, 0)) != 0) {
    GTEST_SKIP() << "a block device node cannot be made here (not root)";
  }
  fs::create_symlink("disk", path("disk.link"));
  for (const fs::path& named : {path("disk"), path("disk.link")}) {
    expectRefused("trace", named.string(), "it is a block device");
  }
  EXPECT_TRUE(fs::is_block_file(path("disk")));
}

TEST_F(RecordFiles, TwoRecordsNeverShareAFile) {
  writeFile(path("a.txt"), "old");
  // b.txt is a hard link to a.txt, so the refusal must rest on the file's identity, not on its
  // spelling.
  fs::create_hard_link(path("a.txt"), path("b.txt"));
  RecordFile trace("trace");
  trace.open(kept(path("a.txt")), nullptr, 0);
  ASSERT_TRUE(trace.writable());
  const RecordFile* opened[] = {&trace};
  const std::string spellings[] = {dir_.string() + "/./a.txt", path("b.txt").string(),
                                   dir_.string() + "/../" + dir_.filename().string() + "/a.txt"};
  for (const std::string& named : spellings) {
    expectRefused("plot", named, "the board trace goes there", opened, 1);
  }
  // Nor a file that does not exist yet, named twice: the same name in the same folder.
  fs::create_directory_symlink(dir_, path("alias"));
  RecordFile plot("plot");
  plot.open(kept(path("new.svg")), opened, 1);
  const RecordFile* both[] = {&trace, &plot};
  for (const std::string& named :
       {dir_.string() + "//new.svg", path("alias").string() + "/new.svg"}) {
    expectRefused("report", named, "the board plot goes there", both, 2);
  }
  EXPECT_TRUE(trace.complete());
  EXPECT_TRUE(plot.complete());
}

// The reader is opened without blocking so that the record's open for writing finds a reader and
// does not fail.
TEST_F(RecordFiles, AFifoTakesOneRecord) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_symlink("fifo", path("fifo.link"));
  const int reader = open(path("fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RecordFile trace("trace");
  trace.open(kept(path("fifo")), nullptr, 0);
  ASSERT_TRUE(trace.writable());
  const RecordFile* opened[] = {&trace};
  for (const fs::path& named : {path("fifo"), path("fifo.link")}) {
    expectRefused("plot", named.string(), "the board trace goes there", opened, 1);
  }
  EXPECT_TRUE(trace.complete());
  close(reader);
}

// Changing owners to other users needs root.
TEST_F(RecordFiles, OnlyLinksTheirOwnersMayPlaceAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "links and folders of other owners need root";
  constexpr uid_t OTHER = 4242;
  constexpr uid_t ANOTHER = 4343;
  writeFile(path("victim.txt"), "kept");
  // The kernel's rule for such links: only where the folder is sticky and
  // writable by anyone, and there only a link of ours or of the folder owner's.
  struct Case {
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  // Worked case {01777, OTHER, ANOTHER}: the folder is sticky and writable by anyone, and the link
  // belongs neither to us (root) nor to the folder's owner, so it is refused; dropping the sticky
  // bit or the write bit for others (00777, 01775, 01770) lets the link be followed.
  const Case cases[] = {
      {01777, 0, OTHER, false},      {01777, OTHER, ANOTHER, false}, {01777, 0, 0, true},
      {01777, OTHER, OTHER, true},   {00777, 0, OTHER, true},        {01775, 0, OTHER, true},
      {01770, OTHER, ANOTHER, true},
  };
  for (const Case& c : cases) {
    const std::string where = "mode " + std::to_string(c.folderMode) + ", folder of " +
                              std::to_string(c.folderOwner) + ", link of " +
                              std::to_string(c.linkOwner);
    fs::remove_all(path("shared"));
    fs::create_directory(path("shared"));
    // One link is the final part of the path and the other is a folder in the middle of it, and
    // both are checked.
    fs::create_symlink(path("victim.txt"), path("shared/link.txt"));
    fs::create_symlink(dir_, path("shared/folder"));
    // lchown changes the owner of the link itself, not of what it points to; -1 keeps the group.
    ASSERT_EQ(lchown(path("shared/link.txt").c_str(), c.linkOwner, -1), 0);
    ASSERT_EQ(lchown(path("shared/folder").c_str(), c.linkOwner, -1), 0);
    ASSERT_EQ(chown(path("shared").c_str(), c.folderOwner, -1), 0);
    ASSERT_EQ(chmod(path("shared").c_str(), c.folderMode), 0);
    for (const fs::path& named : {path("shared/link.txt"), path("shared/folder/victim.txt")}) {
      RecordFile record("report");
      record.open(kept(named), nullptr, 0);
      EXPECT_EQ(record.writable(), c.followed) << where << ": " << named;
      record.write("new", 3);
      EXPECT_TRUE(record.complete());
      if (c.followed) {
        EXPECT_TRUE(said().empty()) << where;
        EXPECT_EQ(contentOf(path("victim.txt")), "new") << where;
        // The victim's content is restored for the next case.
        writeFile(path("victim.txt"), "kept");
      } else {
        EXPECT_EQ(said(), refusal("report", named.string(),
                                  "a link of another user's, in a folder anyone may write to"))
            << where;
        EXPECT_EQ(contentOf(path("victim.txt")), "kept") << where;
      }
    }
  }
}

TEST_F(RecordFiles, AFailedRecordLeavesOnlyTheOldTarget) {
  // Whichever way its new file is made (without a name, or with a hidden one:
  // sim_hidden_names), a record that fails leaves the old target as it was, or
  // none, no file of its own beside it, and one line said.
  struct Case {
    const char* what;
    const char* target;
    const char* old;  // the target's content before, nullptr for none
    const char* written;
    int error;
  };
  const Case cases[] = {
      {"plot", "run.svg", "last good plot", "half a pl", ENOSPC},
      {"report", "run.json", "last good report", "", EIO},
      {"trace", "trace.txt", "", "open 0\n", EFBIG},
      {"plot", "new.svg", nullptr, "half a pl", ENOSPC},
  };
  for (const Case& c : cases) {
    const fs::path target = path(c.target);
    if (c.old != nullptr) writeFile(target, c.old);
    const std::set<std::string> before = folder();
    RecordFile record(c.what);
    record.open(kept(target), nullptr, 0);
    ASSERT_TRUE(record.writable()) << c.target;
    record.write(c.written, std::strlen(c.written));
    // fail() stands in for a failing write; later writes and failures are ignored, and the first
    // error is the one said.
    record.fail(c.error);
    record.write("more", 4);
    record.fail(EIO);  // only the first failure is said
    // Both calls return false, and only one line is said.
    EXPECT_FALSE(record.complete()) << c.target;
    EXPECT_FALSE(record.complete()) << c.target;
    if (c.old != nullptr) {
      EXPECT_EQ(contentOf(target), c.old) << c.target;
    }
    // The folder matches its earlier state even when no target existed before, so the record's own
    // new file is gone.
    EXPECT_EQ(folder(), before) << c.target;
    const std::string named = target.string();
    EXPECT_EQ(said(), (std::vector<std::string>{"Board " + std::string(c.what) + ": writing " +
                                                named + " failed (" + std::strerror(c.error) +
                                                "); " + named + " is left as it was."}))
        << c.target;
  }
}

TEST_F(RecordFiles, ADeviceIsWrittenDirectlyAndItsFailureSaidOnce) {
  // A character device gets no replacement file and is written to directly.
  RecordFile null("report");
  null.open("/dev/null", nullptr, 0);
  EXPECT_TRUE(null.direct());
  null.write("{}", 2);
  EXPECT_TRUE(null.complete());

  RecordFile full("trace");
  full.open("/dev/full", nullptr, 0);
  if (!full.writable()) GTEST_SKIP() << "no /dev/full on this system";
  for (int i = 0; i < 3; ++i) full.write("set 1\n", 6);
  EXPECT_FALSE(full.complete());
  // A direct target cannot be left as it was, so the message says the record is incomplete.
  EXPECT_EQ(said(),
            (std::vector<std::string>{
                "Board trace: writing /dev/full failed (No space left on device); the trace is "
                "incomplete."}));
  EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(RecordFiles, AFifoWithoutAReaderIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // With no reader, opening the fifo for writing fails with ENXIO, and the record is refused at
  // once.
  expectRefused("trace", path("fifo").string(), "No such device or address");
}

TEST_F(RecordFiles, ABadPathIsSaidAtTheStart) {
  writeFile(path("file.txt"), "kept");
  fs::create_symlink("loop.b", path("loop.a"));
  fs::create_symlink("loop.a", path("loop.b"));
  struct Case {
    std::string named;
    const char* why;
  };
  // Each of these path-resolution errors is said with its system text; one name is NAME_MAX + 1
  // characters long.
  const Case cases[] = {
      {path("no such folder/trace.txt").string(), "No such file or directory"},
      {path("file.txt/trace.txt").string(), "Not a directory"},
      {path("loop.a").string(), "Too many levels of symbolic links"},
      {path(std::string(NAME_MAX + 1, 'n').c_str()).string(), "File name too long"},
  };
  for (const Case& c : cases) {
    RecordFile record("trace");
    record.open(c.named.c_str(), nullptr, 0);
    EXPECT_FALSE(record.writable()) << c.named;
    // A refused record completes as true and writes nothing.
    EXPECT_TRUE(record.complete());
    EXPECT_EQ(said(), refusal("trace", c.named, c.why));
  }
  EXPECT_EQ(contentOf(path("file.txt")), "kept");
}

TEST_F(RecordFiles, TheTraceHoldsEveryLineInCallOrder) {
  TraceWriter trace;
  trace.start(kept(path("trace.txt")), nullptr, 0);
  std::string expected;
  // More than a buffer's worth, so lines cross the writes to the file.
  for (int i = 0; i < 20000; ++i) {
    trace.set(1);
    trace.wait(i < 10000 ? 3 : 250);
    trace.clear(1);
    expected += std::string("set 1\nwait ") + (i < 10000 ? "3" : "250") + "\nclear 1\n";
  }
  // Outputs outside 1 to 8 and negative waits are traced as given, with no filtering.
  trace.open(0);
  trace.set(9);
  trace.clear(-1);
  trace.set(INT32_MIN);
  trace.wait(-5);
  trace.wait(INT32_MAX);
  expected += "open 0\nset 9\nclear -1\nset -2147483648\nwait -5\nwait 2147483647\n";
  // The file appears only when finish() completes the record.
  EXPECT_FALSE(fs::exists(path("trace.txt")));  // not there until complete
  EXPECT_TRUE(trace.finish());
  EXPECT_EQ(firstDifference(contentOf(path("trace.txt")), expected), "");
}

TEST_F(RecordFiles, ARunOfPulsesIsItsLinesInOrder) {
  TraceWriter trace;
  trace.start(kept(path("trace.txt")), nullptr, 0);
  std::string expected;
  struct Run {
    int32_t output, ms, count;
  };
  // The long runs take more than a buffer, so their pulses cross the writes.
  const Run runs[] = {{1, 0, 3}, {4, 250, 5000},        {8, -7, 2}, {1, 3, 1},
                      {4, 0, 0}, {1, 2147483647, 3000}, {0, 0, 1}};
  for (const Run& run : runs) {
    trace.set(2);
    expected += "set 2\n";
    const std::string wait = "wait " + std::to_string(run.ms) + "\n";
    for (int32_t i = 0; i < run.count; ++i) {
      expected += "set " + std::to_string(run.output) + "\n" + wait;
      expected += "clear " + std::to_string(run.output) + "\n" + wait;
    }
    // pulses books up to `left` pulses and returns how many it booked, so the loop repeats until
    // the run is done; each pulse is traced as set, wait, clear, wait.
    for (int32_t left = run.count; left > 0;) {
      const int32_t booked = trace.pulses(run.output, run.ms, left);
      ASSERT_GE(booked, 1);
      ASSERT_LE(booked, left);
      left -= booked;
    }
  }
  // A count of 0 books nothing and returns 0.
  EXPECT_EQ(trace.pulses(1, 0, 0), 0);
  EXPECT_TRUE(trace.finish());
  EXPECT_EQ(firstDifference(contentOf(path("trace.txt")), expected), "");
}

}  // namespace
