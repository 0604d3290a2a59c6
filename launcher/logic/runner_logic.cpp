/*
 * Cuts byte streams into lines, wraps one argument in quotes, retries a post until it succeeds or
 * alive reports false, and works out how much of a log to drop. line_acc keeps a partial line
 * between line_feed calls until line_finish flushes it. log_begin opens the batch that log_line
 * then counts.
 */
#include "logic.h"

static void line_emit(line_acc *a, line_fn emit, void *ctx)
{
    a->buf[a->len] = 0;
    emit(a->buf, ctx);
    a->len = 0;
}

// CRs are dropped, each LF emits a line, empty ones too, and a line longer than line_max arrives
// in line_max-sized pieces.
void line_feed(line_acc *a, const char *data, size_t n, line_fn emit, void *ctx)
{
    for (size_t i = 0; i < n; i++) {
        char ch = data[i];
        if (ch == '\r')
            continue;
        if (ch == '\n') {
            line_emit(a, emit, ctx);
            continue;
        }
        if (a->len == line_max)
            line_emit(a, emit, ctx);
        a->buf[a->len++] = ch;
    }
}

void line_finish(line_acc *a, line_fn emit, void *ctx)
{
    if (a->len)
        line_emit(a, emit, ctx);
}

// Counts every character, writes only what fits; the caller learns the size at the end.
static void put(wchar_t *out, size_t cap, size_t *o, wchar_t ch)
{
    if (*o + 1 < cap)
        out[*o] = ch;
    (*o)++;
}

// Backslashes before a quote or the end are doubled and the quote escaped: a\"b becomes "a\\\"b",
// and a trailing backslash becomes two. The result is 0 with out empty when it plus its NUL
// exceeds cap.
size_t arg_quote(wchar_t *out, size_t cap, const wchar_t *arg)
{
    size_t o = 0;
    put(out, cap, &o, L'"');
    for (const wchar_t *p = arg;; p++) {
        size_t slashes = 0;
        while (*p == L'\\') {
            slashes++;
            p++;
        }
        // Backslashes count double only where a quote follows them, the closing one included.
        if (!*p || *p == L'"')
            slashes = slashes * 2 + (*p == L'"');
        for (size_t i = 0; i < slashes; i++)
            put(out, cap, &o, L'\\');
        if (!*p)
            break;
        put(out, cap, &o, *p);
    }
    put(out, cap, &o, L'"');
    if (o + 1 > cap) {
        if (cap)
            out[0] = 0;
        return 0;
    }
    out[o] = 0;
    return o;
}

int post_retry(int (*post)(void *ctx), int (*alive)(void *ctx), void (*pause)(void *ctx), void *ctx)
{
    while (!post(ctx)) {
        if (!alive(ctx))
            return 0;
        pause(ctx);
    }
    return 1;
}

void log_begin(log_batch *b, size_t held)
{
    b->kept = held;
    b->cut = 0;
    b->len = held;
}

// Past log_max, half of len goes, first from the kept part, counted in cut, with the rest returned
// as gone: len 1000 with kept 300 drops all 300 kept and returns 200.
size_t log_line(log_batch *b, size_t n)
{
    size_t gone = 0;
    if (b->len > log_max) {
        size_t half = b->len / 2;
        size_t edit = half < b->kept ? half : b->kept;
        b->kept -= edit;
        b->cut += edit;
        b->len -= half;
        gone = half - edit;
    }
    b->len += n + 2;
    return gone;
}
