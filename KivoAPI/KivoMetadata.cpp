/*
 * Builds the service descriptor once, copying the constexpr method table into its vector.
 */
#include "KivoAPI/KivoMetadata.h"

namespace KivoAPI {

ServiceDescriptor KivoServiceMetadata::serviceDescriptor() {
  static const ServiceDescriptor descriptor{
      serviceName, serviceFullName, {Methods::all.begin(), Methods::all.end()}};
  return descriptor;
}

}  // namespace KivoAPI
