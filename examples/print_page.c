/* A minimal host program: prints one page of colour bars through the library's host API and writes
 * the printer stream to a file.
 *
 *   print_page RESOURCE OUT.prn
 *
 * RESOURCE is the printer model's resource file (the build's sample_model.res). Build it against an
 * installed library with
 *
 *   cc print_page.c $(pkg-config --cflags --libs qrell) -o print_page
 */
/* localtime_r */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <qrcg.h>

static FILE *out;

/* The library offers the stream in pieces; the result is the number of bytes taken. */
static int32_t write_stream(const uint8_t *data, int32_t length)
{
    return fwrite(data, 1, (size_t)length, out) == (size_t)length ? length : -1;
}

static void *allocate(size_t size)
{
    return malloc(size == 0 ? 1 : size);
}

static void release(void *block)
{
    free(block);
}

static void local_time(qrcgLocalTime *now)
{
    const time_t t = time(NULL);
    struct tm tm;
    localtime_r(&t, &tm);
    now->year = (uint16_t)(tm.tm_year + 1900);
    now->month = (uint8_t)(tm.tm_mon + 1);
    now->day = (uint8_t)tm.tm_mday;
    now->hour = (uint8_t)tm.tm_hour;
    now->minute = (uint8_t)tm.tm_min;
    now->second = (uint8_t)tm.tm_sec;
}

/* The library reads the resource file itself: these must be set but are never called. */
static void *res_open(const char *path)
{
    (void)path;
    return NULL;
}
static int32_t res_read(void *file, void *buffer, int32_t size)
{
    (void)file, (void)buffer, (void)size;
    return -1;
}
static int32_t res_seek(void *file, int32_t offset, int32_t whence)
{
    (void)file, (void)offset, (void)whence;
    return -1;
}
static int32_t res_close(void *file)
{
    (void)file;
    return -1;
}

static int failed(const char *what, int32_t code)
{
    fprintf(stderr, "print_page: %s failed: %d\n", what, (int)code);
    return 1;
}

/* One page: eight vertical bars (cyan, magenta, yellow, black, red, green, blue, white), each
 * fading to white towards the bottom. */
static int print_page(int32_t width, int32_t height)
{
    static const uint8_t bars[8][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}, {0, 0, 0},
                                       {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 255}};
    uint8_t *line = malloc((size_t)width * 3);
    int32_t r = line == NULL ? QRCG_ERR_MEMORY : qrcgStartPage();
    for (int32_t y = 0; y < height && r == 0; ++y) {
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int v = bars[x * 8 / width][c];
                line[3 * x + c] = (uint8_t)(v + (255 - v) * y / height);
            }
        r = qrcgRasterOut(line, width * 3, 0);
    }
    const int32_t ended = qrcgEndPage(r != 0);
    free(line);
    if (r != 0) return failed("printing the page", r);
    return ended != 0 ? failed("ending the page", ended) : 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: print_page RESOURCE OUT.prn\n");
        return 2;
    }
    const qrcgCallbacks callbacks = {NULL, allocate, release, local_time, res_open, res_read, res_seek, res_close};
    int32_t r = qrcgInitialize("sample", &callbacks);
    if (r != 0) return failed("initialising", r);
    static const char *const options[][2] = {
        {"MediaType", "PlainPaper_Std_Speed"}, {"Color", "Color"}, {"HighSpeed", "On"}, {"PageSize", "custom.4x5in"}};
    int status = 0;
    if ((r = qrcgSetResource(QRCG_RESOURCE_FILE, argv[1])) != 0) status = failed("naming the resource", r);
    for (size_t i = 0; i < sizeof options / sizeof options[0] && status == 0; ++i)
        if ((r = qrcgSetPrintOption(options[i][0], options[i][1])) != 0) status = failed("setting an option", r);
    if (status == 0 && (out = fopen(argv[2], "wb")) == NULL) {
        perror(argv[2]);
        status = 1;
    }
    if (status == 0) {
        if ((r = qrcgStartJob(write_stream, "print_page")) != 0) {
            status = failed("starting the job", r);
        } else {
            /* The page's size in pixels is known once the job has started. */
            int32_t width = 0, height = 0;
            if (qrcgGetPageAttribute(0, &width) != 0 || qrcgGetPageAttribute(1, &height) != 0 || width < 1 ||
                height < 1)
                status = failed("asking the page size", -1);
            else
                status = print_page(width, height);
            if ((r = qrcgEndJob()) != 0 && status == 0) status = failed("ending the job", r);
            if (status == 0) printf("printed a page of %d x %d pixels to %s\n", (int)width, (int)height, argv[2]);
        }
        if (fclose(out) != 0 && status == 0) status = failed("closing the output", -1);
    }
    qrcgRelease();
    return status;
}
