#pragma once
// Wire ids for the entities that plugins and world systems spawned during a frame.
namespace varkel_renderer::host {
class RenderHost;
}

namespace varkel_renderer::host::synced_ids {

class SyncedIds {
 public:
  virtual ~SyncedIds() = default;
  virtual void register_pending_world_spawn_mappings(RenderHost& host) = 0;
};

}  // namespace varkel_renderer::host::synced_ids
