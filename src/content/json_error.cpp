/*
 * Builds what() as "path: reason", or the reason alone for an empty path, before both strings are
 * moved into the members.
 */
#include "content/json_error.h"

#include <utility>

namespace korvel {

namespace {

std::string describe(const std::string& path, const std::string& reason) {
    return path.empty() ? reason : path + ": " + reason;
}

}  // namespace

JsonError::JsonError(std::string path, std::string reason)
    : std::runtime_error(describe(path, reason)),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

}  // namespace korvel
