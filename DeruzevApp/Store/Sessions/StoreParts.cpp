#include "Store/Sessions/StoreParts.h"

#include "Access/CodeSignatureProbe.h"
#include "Access/FullDiskAccessProbe.h"
#include "Measurement/MountedVolumes.h"
#include "Platform/ExecutableLocation.h"

namespace deruzev {

StoreParts::StoreParts()
    : makeCleaners([] { return CleanerList{}; }),
      fullDiskAccess([] { return duruzivoza::FullDiskAccessProbe{}.status(); }), codeSignature([] {
          const auto folder = duruzivoza::ExecutableLocation::folder();
          return folder ? duruzivoza::CodeSignatureProbe::status(*folder)
                        : duruzivoza::CodeSignatureStatus::undetermined;
      }),
      listedVolumes([] { return duruzivoza::MountedVolumes::listedURLs(); }),
      volumeReadings([] { return duruzivoza::MountedVolumes::readings(); }), homeCapacity(&HomeVolumeCapacity::read),
      removalLog(duruzivoza::RemovalLog::default_()),
      removalPreference([] { return duruzivoza::RemovalPreference::trash; }) {}

} // namespace deruzev
