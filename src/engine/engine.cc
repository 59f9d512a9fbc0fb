#include "engine/engine.h"

#include "engine/directory_search.h"
#include "engine/package_cache.h"
#include "engine/search_subscribers.h"
#include "engine/search_trace.h"
#include "engine/virtual_package.h"

namespace lodex::impl {

Engine::Engine(Output& output_, const SystemDirs& system_dirs, const Io& io_)
    : output(output_), diagnostics(output_), io(io_), reader(diagnostics, globals, io_), system_dirs_(&system_dirs) {}

Engine::~Engine() { close_search_dirs(); }

void Engine::close_search_dirs() {
  if (set_)
    for (SearchDir& dir : set_->dirs) close_search_dir(*this, dir);
}

PackageSet& Engine::packages() {
  if (set_) return *set_;
  watch_search();
  // A set whose observers watch the whole search, or one that records its
  // inputs, is the run's own.
  if (cache && !observers.want_whole_search() && !record_inputs) {
    store_ = &cache->store(reuse_key());
    if (store_->set && store_->set->still_true(io)) set_ = std::move(store_->set);
    store_->set.reset();
  }
  if (!set_) {
    set_ = std::make_unique<PackageSet>(search_dirs.size());
    for (const std::string& dir : search_dirs) {
      // One trailing slash is dropped, unless the directory is "/".
      set_->dir_names.push_back(dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir);
    }
    if (record_inputs) {
      set_->inputs.on = true;
      for (const std::string& dir : set_->dir_names) set_->inputs.dirs.push_back({dir, false, false, false, {}});
    }
    add_virtual_lodex_package(*this, *set_);
  }
  if (store_) observers.subscribe(observe_for_cache(*this, *set_));
  if (set_->inputs.on) observers.subscribe(record_inputs_in(set_->inputs, io));
  if (answer_stamps) observers.subscribe(note_stamps_in(*answer_stamps, io));
  if (scan_search_path && !set_->scanned) scan_every_dir(*this, *set_);
  return *set_;
}

void Engine::watch_search() {
  if (watching_) return;
  if (diagnostics.want_debug_spew) observers.subscribe(trace_search(diagnostics, search_dirs));
  // Until one is subscribed, the next call asks again.
  watching_ = observers.any();
}

std::string Engine::reuse_key() const {
  std::string key;
  switches.append_key(key);
  key += disable_uninstalled ? 'U' : 'u';
  for (const std::string& dir : search_dirs) key.append(dir).push_back('\0');
  key.push_back('\0');
  system_dirs().append_key(key);
  key += globals.fingerprint();
  return key;
}

void Engine::observe(PackageSet& set, const std::string& path, const FileStamp& stamp) {
  if (!store_) return;
  if (stamp.recent(started_ns - cache->recent_ns)) set.reusable = false;
  set.observations.push_back({path, stamp});
}

bool Engine::trusted(const FileStamp& stamp) const {
  return cache && stamp.error == 0 && !stamp.recent(started_ns - cache->recent_ns);
}

void Engine::finish(bool completed) {
  close_search_dirs();
  observers.clear();
  watching_ = false;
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

uint32_t Engine::new_walk_mark() {
  PackageSet& set = packages();
  if (++set.last_walk_mark == 0) {
    // After a wrap, old marks could match: start the marks afresh.
    for (Package* package : set.packages) package->walk_mark = 0;
    set.last_walk_mark = 1;
  }
  return set.last_walk_mark;
}

}  // namespace lodex::impl
