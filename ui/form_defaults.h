// The controls' initial contents, as the window shows them before any
// settings file is read.
#pragma once

#include <string_view>

#include "ui/form.h"

namespace pelmora {

inline constexpr std::string_view kDefaultDanmakuStyle =
    "Style: R2L,黑体,大小参数,&H80FFFFFF,&H80FFFFFF,&H80000000,&H80000000,0,0,0,0,100,100,"
    "0.00,0.00,1,1.00,0.00,2,30,30,30,0";
inline constexpr std::string_view kDefaultBlockedWords =
    "1,2,3,4,5,6,7,打卡,再来一遍,再来亿遍,再来一次,每日一遍,好,来了,来了来了,有人吗,卧槽,"
    "看看,又看一遍,芜湖,生日快乐,666,999,yyds,YYDS,?";
inline constexpr std::string_view kDefaultSavePathHint = "默认保存到程序目录下的“下载”文件夹";
inline constexpr std::string_view kDefaultEmbyUrl = "http://localhost:8096";
inline constexpr std::string_view kDefaultParseLink = "BV1ty4y1g7KG";

void apply_initial_contents(Form& form);

}  // namespace pelmora
