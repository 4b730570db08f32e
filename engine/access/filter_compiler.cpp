/*
 * Holds the registered filter compiler; release and acquire ordering makes a compiler set on one
 * thread visible, fully built, on others.
 */
#include "engine/access/filter_compiler.h"

#include <atomic>

namespace korvel {

namespace {
std::atomic<IKRVFilterCompiler*> gCompiler{nullptr};
}

void SetFilterCompiler(IKRVFilterCompiler* compiler) noexcept { gCompiler.store(compiler, std::memory_order_release); }

IKRVFilterCompiler* FilterCompiler() noexcept { return gCompiler.load(std::memory_order_acquire); }

}  // namespace korvel
