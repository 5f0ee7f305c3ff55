// SPDX-License-Identifier: BSD-2-Clause
// Which kernels a Windows build of the library runs, and whether each of
// them decodes like the Linux build. Linked with the DLL's own objects
// (through the static library made of them), run under Wine by the DLL
// stage of the test script:
//
//   code_path_probe.exe [CONFORMANCE_DIR OUT_DIR [LSF_DIR]]
//
// First prints one line, "code paths: scalar sse2 avx2 avx512, chosen avx512": the
// paths this build and processor can run and the one the library picks for
// itself, which is the one the DLL runs on the same machine. With the two
// folders it then decodes every conformance stream once on each of those
// paths, through the host loop of the DLL host, writing the PCM to
// OUT_DIR/PATH/NAME.pcm; with LSF_DIR, the LSF streams there too.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "code_path/code_path.h"

// The host loop is C.
extern "C" {
#include "host_decode.h"
}

int main(int argc, char** argv)
{
    if (argc != 1 && argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s [CONFORMANCE_DIR OUT_DIR [LSF_DIR]]\n", argv[0]);
        return 2;
    }
    // Before any path is forced: the library's own choice.
    const code_path chosen = active_code_path();
    std::string available;
    for (int32_t p = code_path_scalar; p < code_path_count; ++p)
        if (code_path_available(static_cast<code_path>(p)))
            available += std::string(available.empty() ? "" : " ") + code_path_name(static_cast<code_path>(p));
    std::printf("code paths: %s, chosen %s\n", available.c_str(), code_path_name(chosen));
    std::fflush(stdout);
    if (argc == 1)
        return 0;

    static const entry_points linked = {
        open_VADIdu_Audio_stream, new_audio_decoder,   free_audio_decoder,
        init_audio_decoder,       get_audio_samples,   get_audio_state,
        get_audio_header,         reset_audio_decoder, open_VADIdu_Audio_stream_ex,
        get_audio_statistics,     enable_audio_lsf,
    };
    const entry_points* tables[1] = {&linked};
    int result = 0;
    for (int32_t p = code_path_scalar; p < code_path_count; ++p) {
        const code_path path = static_cast<code_path>(p);
        if (!use_code_path(path))
            continue;
        const std::filesystem::path out = std::filesystem::path(argv[2]) / code_path_name(path);
        std::error_code error;
        std::filesystem::create_directories(out, error);
        if (error) {
            host_fail("cannot make %s", out.string().c_str());
            return 1;
        }
        std::printf("-- %s\n", code_path_name(path));
        const int status = decode_conformance_streams(tables, 1, argv[1], out.string().c_str());
        if (status == 77)
            return 77;
        if (status != 0)
            result = 1;
        if (argc == 4 && decode_lsf_streams(tables, 1, argv[3], out.string().c_str()) != 0)
            result = 1;
    }
    return host_failures() ? 1 : result;
}
