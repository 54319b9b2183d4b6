#pragma once

#include <string>

#include "dashboard/page_query.h"
#include "dashboard/picture_store.h"
#include "dashboard/time_zone.h"

namespace korvel::server {

// The candidate pictures the clients sent, newest first, as thumbnails.
std::string picturesPage(const PictureList& list, const PageQuery& query,
                         const PublisherTimeZone& zone);

}  // namespace korvel::server
