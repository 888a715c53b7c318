#include "gallery/NativeGallery.h"

#include "model/PlatformError.h"

using namespace Qt::StringLiterals;

namespace NativeGallery {

QCoro::Task<void> render(QString, MainWindow &, VeltoStore &)
{
    throw PlatformError(u"界面图库尚未实现，没有生成任何截图。"_s);
    co_return;
}

} // namespace NativeGallery
