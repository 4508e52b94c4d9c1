// The catalog library. Its classes arrive with their features; this file keeps
// the library non-empty until then.
namespace kx_catalog {
int moduleAnchor()
{
    return 0;
}
} // namespace kx_catalog
