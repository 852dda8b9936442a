#pragma once

#include <string>
#include <vector>

namespace talvora::pdf::signing {

// The name of the signature field an update adds, given the names (UTF-8) of the form's
// top-level fields: "signature", or when a field has that name already (an earlier
// signature), "signature N" with the smallest N from 2 that no field has. Two fields of one
// full name would be taken for one field with two widgets.
std::string signature_field_name(std::vector<std::string> const& taken);

} // namespace talvora::pdf::signing
