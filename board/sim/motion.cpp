// The motion model's corners: counted, and handed to whoever draws the path.
#include "motion.h"

namespace board::sim {

void MotionModel::turn(int heading) {
  ++segments_;
  heading_ = heading;
  if (cornerSink_ != nullptr) cornerSink_(cornerContext_, position_);
}

}  // namespace board::sim
