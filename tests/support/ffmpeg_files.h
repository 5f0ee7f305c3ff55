// SPDX-License-Identifier: BSD-2-Clause
// Files of the containers that libavformat reads (Matroska, MP4 and
// QuickTime, AVI), made at test time by the ffmpeg program copying encoder
// streams into them unchanged (-c copy), and cached in the test work folder.
#ifndef RO3DIZOREV_FFMPEG_FILES_H
#define RO3DIZOREV_FFMPEG_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

bool have_ffmpeg();

// `content` as the file NAME of the work folder, for ffmpeg to read; its path.
std::string work_file(const std::string& name, const std::vector<uint8_t>& content);

// The file NAME (its extension chooses the container) that ffmpeg makes
// with `arguments` (inputs, maps, metadata; -c copy is added), made once;
// its path, or empty (and a test failure) when ffmpeg fails.
std::string remuxed_file(const std::string& name, const std::vector<std::string>& arguments);

}  // namespace testing_support

#endif
