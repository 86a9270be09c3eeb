// The figures of one speed run. Each benchmark records its figures under a name once its loop has
// ended (a later run of the same benchmark replaces them); the program prints them side by side
// with their goals when every benchmark has run.
#pragma once

#include <string>

namespace speed {

void Record(const std::string& name, double value);
// The figure recorded under `name`; NaN when that benchmark did not run.
double Figure(const std::string& name);

// The folder of the speed run's host files (the volume of the random write test and of fio):
// $QUILLBOX_SPEED_DIR, else "speed-volume" beside the program. Created when missing.
std::string SpeedFolder();

}  // namespace speed
