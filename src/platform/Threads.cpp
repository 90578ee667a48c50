// Per-thread state.
#include "platform/Platform.h"

#include <pthread.h>

namespace orvane::platform {

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned), "a key fits the slot");

// Whether the slot works is told by m_bMade, not by the key, since 0 can be a valid key. When no
// key can be made, get answers null and set drops the value.
ThreadSlot::ThreadSlot() : m_key(0), m_bMade(false) {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) return;
    m_key = static_cast<unsigned>(key);
    m_bMade = true;
}

ThreadSlot::~ThreadSlot() {
    if (m_bMade) pthread_key_delete(static_cast<pthread_key_t>(m_key));
}

void *ThreadSlot::get() const { return m_bMade ? pthread_getspecific(static_cast<pthread_key_t>(m_key)) : nullptr; }

void ThreadSlot::set(void *value) {
    if (m_bMade) pthread_setspecific(static_cast<pthread_key_t>(m_key), value);
}

}  // namespace orvane::platform
