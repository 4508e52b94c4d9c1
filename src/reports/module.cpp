// The reports library. Its classes arrive with their features; this file keeps
// the library non-empty until then.
namespace kx_reports { int moduleAnchor() { return 0; } }
