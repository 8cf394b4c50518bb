// The windows' pictures are compiled into this library as Qt resources (":/face/...").
namespace pallix {
// Names the library for the linker; the pictures themselves come with its resource objects.
extern const char kPictureLibrary[];
const char kPictureLibrary[] = "pallix pictures";
}  // namespace pallix
