// The platform library's name, as its debug log and messages give it.
namespace kdx::platform {
const char* LibraryName() { return "kdx_platform"; }
}  // namespace kdx::platform
