// SPDX-License-Identifier: BSD-2-Clause
#include "walk/frame_tables.h"

namespace media {

const int mpeg25_sample_rate_table[3] = {11025, 12000, 8000};

}  // namespace media
