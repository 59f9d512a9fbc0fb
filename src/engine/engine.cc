#include "engine/engine.h"

#include "engine/package_cache.h"

namespace lodex::impl {

Engine::Engine(Output& output_, const SystemDirs& system_dirs_, const Io& io_)
    : output(output_), diagnostics(output_), system_dirs(system_dirs_), io(io_) {}

Engine::~Engine() = default;

void Engine::finish(bool completed) {
  if (store_ == nullptr) {
    set_.reset();
    return;
  }
  // A set that holds a record replaced during the run is not true to the
  // files any more; the replaced records go with it.
  if (completed && set_ && set_->reusable && !store_->has_retired()) store_->set = std::move(set_);
  set_.reset();
  store_->drop_retired();
  store_ = nullptr;
}

}  // namespace lodex::impl
