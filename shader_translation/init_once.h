/* One-time initialisation. Windows has InitOnceExecuteOnce; the native Linux
   build of the same library (sanitizers, fuzzing, benchmarks) gets the same
   contract here: callers wait for the one running callback, and a callback that
   returns FALSE leaves the object uninitialised so a later call tries again. */
#ifndef TROV_INIT_ONCE_H
#define TROV_INIT_ONCE_H

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <pthread.h>

typedef int BOOL;
#define TRUE 1
#define FALSE 0
#define CALLBACK

typedef struct {
    pthread_mutex_t lock;
    int done;
} INIT_ONCE, *PINIT_ONCE;

#define INIT_ONCE_STATIC_INIT { PTHREAD_MUTEX_INITIALIZER, 0 }

typedef BOOL (CALLBACK *PINIT_ONCE_FN)(PINIT_ONCE, void *, void **);

static inline BOOL InitOnceExecuteOnce(PINIT_ONCE once, PINIT_ONCE_FN fn, void *param,
                                       void **context)
{
    if (__atomic_load_n(&once->done, __ATOMIC_ACQUIRE))
        return TRUE;
    pthread_mutex_lock(&once->lock);
    BOOL ok = TRUE;
    if (!once->done) {
        ok = fn(once, param, context) ? TRUE : FALSE;
        if (ok)
            __atomic_store_n(&once->done, 1, __ATOMIC_RELEASE);
    }
    pthread_mutex_unlock(&once->lock);
    return ok;
}
#endif

#endif
