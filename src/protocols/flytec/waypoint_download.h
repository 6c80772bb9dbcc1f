// Reading the instrument's waypoints.
#pragma once

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>

#include "access/transfer_context.h"
#include "protocols/flytec/link.h"
#include "records/waypoint.h"

namespace skylode::flytec {

inline constexpr std::string_view kCaptionWaypoints = "Read GPS waypoints";

// Mode 0 fills `out` and fails when no waypoint came; mode 1 hands each
// waypoint to the competition pilot identification instead.
Step FlytecReadWaypointList(TransferContext& ctx, const FlytecTiming& timing, int mode, WaypointList* out);

// The whole waypoint operation: product data, then the list.
TransferResult FlytecReadWaypoints(TransferContext& ctx, const FlytecTiming& timing);

// The end every waypoint download of this family and its kin shares: mode 1
// only identified pilots; mode 0 shows the count and hands the list over,
// failing when it is empty (an empty answer would only wipe the list the
// person has).
Step HandOverWaypoints(TransferContext& ctx, int mode, WaypointList& list, WaypointList* out);

// A waypoint operation: `readProduct()` and then `readList(list)`, each
// giving a Step; a failed allocation is shown under `memoryCaption`.
template <typename ReadProduct, typename ReadList>
TransferResult ReadWaypointsOperation(TransferContext& ctx, std::string_view memoryCaption, ReadProduct readProduct,
                                      ReadList readList) {
  try {
    Step s = readProduct();
    WaypointList list;
    if (s == Step::kOk) s = readList(list);
    if (s == Step::kAborted || ctx.aborted()) return TransferResult::Cancelled();
    if (s != Step::kOk) return TransferResult::Failure();
    return TransferResult::Waypoints(std::move(list), 0);
  } catch (const std::bad_alloc&) {
    ctx.ShowMessage(memoryCaption, std::strerror(ENOMEM), MessageIcon::kInfo);
    return TransferResult::Failure();
  }
}

}  // namespace skylode::flytec
