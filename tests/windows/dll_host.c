/* SPDX-License-Identifier: BSD-2-Clause */
/*
 * A Windows host of ro3dizorev.dll, run under Wine by the DLL stage of the
 * test script:
 *
 *   dll_host.exe DLL_PATH CONFORMANCE_DIR OUT_DIR [LSF_DIR]
 *
 * Loads the DLL, resolves every entry point by name and by ordinal (both must
 * give the same address; ordinals 1, 10 and 14 give none), reads the version
 * resource back, and decodes the conformance streams through both sets of
 * addresses in turn, writing the PCM to OUT_DIR; each stream's counts are
 * read through the set it was decoded with. With LSF_DIR, then the LSF
 * streams there the same way, each switched on through the set it is
 * decoded with: enable_audio_lsf by name and by ordinal 13, one stream
 * through the control message instead.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_decode.h"

/* Loads the DLL named on the command line and tests it from outside, in steps that share one
   running failure count. The version resource is read from the file by its path, then the export
   table is turned into two sets of function pointers, one found by name and one by ordinal, and
   both go to the shared decode loop. A wrong version string or differing addresses are counted and
   the run goes on, while a DLL that does not load or a missing export ends it before any decoding.
   Both sets point into the DLL, so it has to stay loaded until decoding ends. */
typedef void (*any_function)(void);

/* The exports in ordinal order, the order of entry_points. */
static const struct {
    const char *name;
    /* The position in this table, not the ordinal, is what fill_entry_points goes by: ordinal 2
       sits at index 0 and ordinal 11 at index 8, because 10 is skipped. */
    WORD ordinal;
} exports[] = {
    {"open_VADIdu_Audio_stream", 2}, {"new_audio_decoder", 3},   {"free_audio_decoder", 4},
    {"init_audio_decoder", 5},       {"get_audio_samples", 6},   {"get_audio_state", 7},
    {"get_audio_header", 8},         {"reset_audio_decoder", 9}, {"open_VADIdu_Audio_stream_ex", 11},
    {"get_audio_statistics", 12},    {"enable_audio_lsf", 13},
};
enum { export_count = sizeof exports / sizeof exports[0] };

/* An ordinal arrives as a pointer whose value is the number itself, which is how GetProcAddress
   tells it from a name. NULL means there is no such export. */
static any_function find_export(HMODULE dll, LPCSTR name_or_ordinal)
{
    /* Through void (*)(void), the one function type every other converts to
     * without a warning. */
    return (any_function)(void (*)(void))GetProcAddress(dll, name_or_ordinal);
}

static void fill_entry_points(entry_points *t, any_function f[export_count])
{
    t->open_VADIdu_Audio_stream = (open_function)f[0];
    t->new_audio_decoder = (open_function)f[1];
    t->free_audio_decoder = (free_function)f[2];
    t->init_audio_decoder = (init_function)f[3];
    t->get_audio_samples = (samples_function)f[4];
    t->get_audio_state = (state_function)f[5];
    t->get_audio_header = (header_function)f[6];
    t->reset_audio_decoder = (reset_function)f[7];
    t->open_VADIdu_Audio_stream_ex = (open_ex_function)f[8];
    t->get_audio_statistics = (statistics_function)f[9];
    t->enable_audio_lsf = (lsf_function)f[10];
}

/* Returns 0 unless every export is found, by name and by ordinal alike. */
static int resolve_exports(HMODULE dll, entry_points *by_name, entry_points *by_ordinal)
{
    any_function named[export_count], numbered[export_count];
    static const WORD absent[] = {1, 10, 14};
    int i, complete = 1;
    for (i = 0; i < export_count; ++i) {
        named[i] = find_export(dll, exports[i].name);
        numbered[i] = find_export(dll, MAKEINTRESOURCEA(exports[i].ordinal));
        if (named[i] == NULL || numbered[i] == NULL) {
            host_fail("%s (ordinal %u) not found by %s", exports[i].name, exports[i].ordinal,
                      named[i] == NULL ? "name" : "ordinal");
            complete = 0;
        } else if (named[i] != numbered[i]) {
            host_fail("%s: its name and ordinal %u give different addresses", exports[i].name, exports[i].ordinal);
        }
    }
    for (i = 0; i < (int)(sizeof absent / sizeof absent[0]); ++i)
        if (find_export(dll, MAKEINTRESOURCEA(absent[i])) != NULL)
            host_fail("ordinal %u is exported", absent[i]);
    if (complete) {
        fill_entry_points(by_name, named);
        fill_entry_points(by_ordinal, numbered);
    }
    return complete;
}

static void expect_version_string(const void *info, const WORD *translation, const char *key, const char *expected)
{
    char path[128];
    char *value = NULL;
    UINT length = 0;
    snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], key);
    if (!VerQueryValueA(info, path, (void **)&value, &length) || value == NULL)
        host_fail("version resource: no %s", key);
    else if (strcmp(value, expected) != 0)
        host_fail("version resource: %s is \"%s\", not \"%s\"", key, value, expected);
}

static void check_version_resource(const char *dll_path)
{
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll_path, &unused);
    void *info = size ? malloc(size) : NULL;
    VS_FIXEDFILEINFO *fixed = NULL;
    WORD *translation = NULL;
    UINT length = 0;
    char version[64];
    /* A size of 0 leaves info NULL, which ends the check here before anything is read; free
       accepts NULL. */
    if (info == NULL || !GetFileVersionInfoA(dll_path, 0, size, info)) {
        host_fail("no version resource in %s", dll_path);
        free(info);
        return;
    }
    if (!VerQueryValueA(info, "\\", (void **)&fixed, &length) || length < sizeof *fixed ||
        fixed->dwSignature != 0xFEEF04BDu || fixed->dwFileType != VFT_DLL || fixed->dwFileVersionMS == 0) {
        host_fail("version resource: no fixed file information for a DLL");
    } else if (!VerQueryValueA(info, "\\VarFileInfo\\Translation", (void **)&translation, &length) ||
               length < 2 * sizeof(WORD)) {
        host_fail("version resource: no translation");
    } else {
        /* The last of the four version words is left out: an MS half of 0x00010002 and an LS half
           of 0x00030000 give "1.2.3". */
        snprintf(version, sizeof version, "%u.%u.%u", (unsigned)HIWORD(fixed->dwFileVersionMS),
                 (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS));
        expect_version_string(info, translation, "FileDescription", "MPEG Audio Decoder");
        expect_version_string(info, translation, "OriginalFilename", "ro3dizorev.dll");
        expect_version_string(info, translation, "FileVersion", version);
        expect_version_string(info, translation, "ProductVersion", version);
        printf("version resource: MPEG Audio Decoder, ro3dizorev.dll, %s\n", version);
    }
    /* The queried pointers lead into this block, so it is freed only after the last comparison. */
    free(info);
}

int main(int argc, char **argv)
{
    entry_points by_name, by_ordinal;
    const entry_points *tables[2];
    HMODULE dll;
    int result;
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: %s DLL_PATH CONFORMANCE_DIR OUT_DIR [LSF_DIR]\n", argv[0]);
        return 2;
    }
    dll = LoadLibraryA(argv[1]);
    if (dll == NULL) {
        fprintf(stderr, "FAIL: cannot load %s (error %lu)\n", argv[1], (unsigned long)GetLastError());
        return 1;
    }
    check_version_resource(argv[1]);
    if (!resolve_exports(dll, &by_name, &by_ordinal))
        return 1;
    tables[0] = &by_name;
    tables[1] = &by_ordinal;
    result = decode_conformance_streams(tables, 2, argv[2], argv[3]);
    if (argc == 5)
        decode_lsf_streams(tables, 2, argv[4], argv[3]);
    if (!FreeLibrary(dll))
        host_fail("cannot unload %s", argv[1]);
    return host_failures() ? 1 : result;
}
