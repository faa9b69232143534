#include "file/filestamp.h"

#include <QFile>

#include <sys/stat.h>

namespace vorni {

FileStamp stampOf(const QString &path)
{
    FileStamp stamp;
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.size = st.st_size;
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    return stamp;
}

} // namespace vorni
