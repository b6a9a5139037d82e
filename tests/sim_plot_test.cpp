// Facts about the simulated board's plot, drawn while the pen moves: the
// points that reach the file, the same picture on a target written directly,
// the room kept for the frame, and a failed write said once.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

#include "scratch_folder.h"
#include "sim/motion.h"
#include "sim/preview_writer.h"
#include "sim/record_text.h"

namespace {

using board::sim::MotionModel;
using board::sim::PlotWriter;
using board::sim::StepPoint;

using test_support::contentOf;

// The points of the polyline, as "x,y" words.
std::vector<std::string> pointsOf(const std::string& svg) {
  const std::string key = "points=\"";
  const std::size_t start = svg.find(key);
  if (start == std::string::npos) return {"no points"};
  const std::size_t end = svg.find('"', start + key.size());
  std::istringstream words(svg.substr(start + key.size(), end - start - key.size()));
  std::vector<std::string> points;
  for (std::string word; words >> word;) points.push_back(word);
  return points;
}

std::string pointText(int64_t x, int64_t y) { return std::to_string(x) + "," + std::to_string(y); }

// A staircase of `treads` steps on each axis in the direction the outputs give:
// every step turns, so the path has 2 * treads segments.
void staircase(MotionModel& m, int treads, bool positive) {
  if (positive) {
    m.set(2);
    m.set(5);
  } else {
    m.clear(2);
    m.clear(5);
  }
  for (int i = 0; i < treads; ++i) {
    for (int32_t output : {1, 4}) {
      m.set(output);
      m.clear(output);
    }
  }
}

class PlotFile : public test_support::ScratchFolder {
 protected:
  // Draws a staircase out and back into target and returns what finish() said.
  bool drawStairs(const std::string& target, int treads) {
    PlotWriter plot;
    plot.start(target.c_str(), nullptr, 0);
    MotionModel m;
    m.onCorner(PlotWriter::atCorner, &plot);
    staircase(m, treads, true);
    staircase(m, treads, false);
    return plot.finish(m, false);
  }
};

TEST_F(PlotFile, EveryCornerArrivesInOrderAcrossTheBuffer) {
  // 8000 corners: several buffers of points, and coordinates that change sign.
  const int treads = 2000;
  ASSERT_TRUE(drawStairs((dir_ / "run.svg").string(), treads));
  std::vector<std::string> expected;
  for (int i = 0; i < treads; ++i) {
    expected.push_back(pointText(i, i));
    expected.push_back(pointText(i + 1, i));
  }
  for (int i = treads; i > 0; --i) {
    expected.push_back(pointText(i, i));
    expected.push_back(pointText(i - 1, i));
  }
  expected.push_back(pointText(0, 0));  // where the motors are at the end
  const std::string svg = contentOf(dir_ / "run.svg");
  EXPECT_EQ(pointsOf(svg), expected);
  EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_NE(svg.find("Run lines at the end: 3 off, 6 off; 8000 straight segments"),
            std::string::npos);
  EXPECT_EQ(saidText(), "");
}

TEST_F(PlotFile, ATargetWrittenDirectlyGetsTheSamePicture) {
  ASSERT_TRUE(drawStairs((dir_ / "run.svg").string(), 2000));
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::string piped;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;) piped.append(chunk, got);
  });
  const std::string pipePath = "/proc/self/fd/" + std::to_string(ends[1]);
  {
    PlotWriter plot;
    plot.start(pipePath.c_str(), nullptr, 0);
    close(ends[1]);  // the record's own descriptor is the pipe's last writer
    EXPECT_TRUE(plot.record().direct());
    MotionModel m;
    m.onCorner(PlotWriter::atCorner, &plot);
    staircase(m, 2000, true);
    staircase(m, 2000, false);
    EXPECT_TRUE(plot.finish(m, false));
  }
  reader.join();
  close(ends[0]);
  EXPECT_EQ(piped, contentOf(dir_ / "run.svg"));
  EXPECT_EQ(saidText(), "");
}

TEST_F(PlotFile, AFailedWriteIsSaidOnce) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full on this system";
  EXPECT_FALSE(drawStairs("/dev/full", 2000));
  EXPECT_EQ(saidText(),
            "Board plot: writing /dev/full failed (No space left on device); the plot is "
            "incomplete.\n");
}

// The frame is written at the end into the room kept for it: the widest
// extent must fit, or the frame would run into the points.
TEST(PlotFrame, TheWidestExtentFitsItsRoom) {
  board::sim::AxisTotals widest;
  widest.min = INT64_MIN;
  widest.max = INT64_MAX;
  std::FILE* scratch = std::tmpfile();
  ASSERT_NE(scratch, nullptr);
  {
    board::sim::RecordText out(fileno(scratch), board::sim::Sink::newFile);
    board::sim::writePlotFrame(out, widest, widest, true);
    ASSERT_EQ(out.finish(), 0);
  }
  std::string frame(board::sim::PLOT_FRAME_ROOM + 1, '\0');
  frame.resize(pread(fileno(scratch), frame.data(), frame.size(), 0));
  std::fclose(scratch);
  // The viewport's numbers are as long as the writer makes any.
  EXPECT_NE(frame.find("viewBox=\"-9000000000000000.000 -9000000000000000.000 "), std::string::npos)
      << frame;
  EXPECT_LT(frame.size(), board::sim::PLOT_FRAME_ROOM);
}

}  // namespace
