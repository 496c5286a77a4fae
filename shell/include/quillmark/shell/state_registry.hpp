#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "quillmark/app/host.hpp"

namespace quillmark::shell {

// Holds one record per type for the whole run.
class StateStore final : public app::StateRegistry {
  protected:
    bool insert(std::type_index type, std::shared_ptr<void> record) override;
    void* find(std::type_index type) const override;

  private:
    mutable std::mutex mutex_;  // guards records_
    std::map<std::type_index, std::shared_ptr<void>> records_;
};

}  // namespace quillmark::shell
