// The library's trace messages, GBK bytes, each with its text beside it.
#ifndef RADEVAD_CORE_MESSAGES_H
#define RADEVAD_CORE_MESSAGES_H

namespace radevad_msg {

// REDIDAZIDEVEDA: 数据库指针为空，加入直线失败!\n (no database, adding a line failed)
constexpr const char kMsgLineNoDb[] = "REDIDAZIDEVEDA: \xCA\xFD\xBE\xDD\xBF\xE2\xD6\xB8\xD5\xEB\xCE\xAA\xBF\xD5\xA3\xAC\xBC\xD3\xC8\xEB\xD6\xB1\xCF\xDF\xCA\xA7\xB0\xDC!\n";

// REDIDAZIDEVEDA: 数据库指针为空，加入圆失败!\n (no database, adding a circle failed)
constexpr const char kMsgCircleNoDb[] = "REDIDAZIDEVEDA: \xCA\xFD\xBE\xDD\xBF\xE2\xD6\xB8\xD5\xEB\xCE\xAA\xBF\xD5\xA3\xAC\xBC\xD3\xC8\xEB\xD4\xB2\xCA\xA7\xB0\xDC!\n";

// REDIDAZIDEVEDA: 数据库指针为空，加入尺寸失败!\n (no database, adding a dimension failed)
constexpr const char kMsgDimensionNoDb[] = "REDIDAZIDEVEDA: \xCA\xFD\xBE\xDD\xBF\xE2\xD6\xB8\xD5\xEB\xCE\xAA\xBF\xD5\xA3\xAC\xBC\xD3\xC8\xEB\xB3\xDF\xB4\xE7\xCA\xA7\xB0\xDC!\n";

// REDIDAZIDEVEDA: 数据库指针为空，插入块%s失败!\n (no database, inserting block %s failed)
constexpr const char kMsgInsertBlockNoDb[] = "REDIDAZIDEVEDA: \xCA\xFD\xBE\xDD\xBF\xE2\xD6\xB8\xD5\xEB\xCE\xAA\xBF\xD5\xA3\xAC\xB2\xE5\xC8\xEB\xBF\xE9%s\xCA\xA7\xB0\xDC!\n";

// REDIDAZIDEVEDA: 未定义名为%s的插入点!\n (no insertion point named %s)
constexpr const char kMsgNoInsertPoint[] = "REDIDAZIDEVEDA: \xCE\xB4\xB6\xA8\xD2\xE5\xC3\xFB\xCE\xAA%s\xB5\xC4\xB2\xE5\xC8\xEB\xB5\xE3!\n";

// REDIDAZIDEVEDA: 数据库指针为空，删除第%d号实体失败!\n (no database, deleting entity %d failed)
constexpr const char kMsgDeleteNoDb[] = "REDIDAZIDEVEDA: \xCA\xFD\xBE\xDD\xBF\xE2\xD6\xB8\xD5\xEB\xCE\xAA\xBF\xD5\xA3\xAC\xC9\xBE\xB3\xFD\xB5\xDA%d\xBA\xC5\xCA\xB5\xCC\xE5\xCA\xA7\xB0\xDC!\n";

// REDIDAZIDEVEDA: 查询失败，删除第%d号实体失败!\n (lookup failed, deleting entity %d failed)
constexpr const char kMsgDeleteLookup[] = "REDIDAZIDEVEDA: \xB2\xE9\xD1\xAF\xCA\xA7\xB0\xDC\xA3\xAC\xC9\xBE\xB3\xFD\xB5\xDA%d\xBA\xC5\xCA\xB5\xCC\xE5\xCA\xA7\xB0\xDC!\n";

// REDIDAZIDEVEDA: 不是实体，删除第%d号实体失败!\n (not an entity, deleting entity %d failed)
constexpr const char kMsgDeleteNotEntity[] = "REDIDAZIDEVEDA: \xB2\xBB\xCA\xC7\xCA\xB5\xCC\xE5\xA3\xAC\xC9\xBE\xB3\xFD\xB5\xDA%d\xBA\xC5\xCA\xB5\xCC\xE5\xCA\xA7\xB0\xDC!\n";

// REDIDAZIDEVEDA: 数据库指针为空!\n (the database pointer is empty)
constexpr const char kMsgNoDb[] = "REDIDAZIDEVEDA: \xCA\xFD\xBE\xDD\xBF\xE2\xD6\xB8\xD5\xEB\xCE\xAA\xBF\xD5!\n";

}  // namespace radevad_msg

#endif
