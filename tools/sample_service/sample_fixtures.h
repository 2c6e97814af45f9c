// Ids of the sample service's fixture data (see tools/sample_service/README.md),
// for tests that run against it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pelmora::sample {

// Uploader 10001 "样例UP主" owns the first seven; co-creators 10002 "合作者乙"
// and 10003 "合作者丙".
inline constexpr std::string_view kOnePartBvid = "BV1PelOne001";  // no tags
inline constexpr std::string_view kOnePartAid = "170001001";
inline constexpr std::string_view kOnePartCid = "25800000001";
inline constexpr std::string_view kThreePartBvid = "BV1PelThree1";
inline constexpr std::string_view kThreePartAid = "170001002";
inline constexpr std::string_view kThreePartCids[] = {"25800000011", "25800000012", "25800000013"};
inline constexpr std::string_view kStaffBvid = "BV1PelStaff1";  // owner + two co-creators
inline constexpr std::string_view kStaffCid = "25800000021";
inline constexpr std::string_view kTitleBvid = "BV1PelTitle1";  // quote, "&", digits, 时间
inline constexpr std::string_view kTitleAid = "113400000000004";
inline constexpr std::string_view kTitleCid = "25800000031";
inline constexpr std::string_view kDescriptionBvid = "BV1PelDesc01";  // \n, \r\n, "?", "&"
inline constexpr std::string_view kDescriptionCid = "25800000041";
inline constexpr std::string_view kEpochBvid = "BV1PelEpoch1";  // pubdate 0, one-element staff
inline constexpr std::string_view kEpochCid = "25800000051";
inline constexpr std::string_view kMidnightBvid = "BV1PelMidn01";  // pubdate 2024-01-01T00:00Z
inline constexpr std::string_view kMidnightCid = "25800000061";
// Answers code -404 "啥都木有"; listed as a lost video in folder 20003.
inline constexpr std::string_view kUnknownBvid = "BV1PelGone01";

inline constexpr std::string_view kDemoBvids[] = {"BV1PelDemo01", "BV1PelDemo02", "BV1PelDemo03"};

inline constexpr std::string_view kSevenVideoMid = "10001";
inline constexpr std::string_view kSeventyFiveVideoMid = "10075";  // BV1PelG00001..00075
inline constexpr std::string_view kDemoMid = "10010";

inline constexpr std::string_view kFolder45 = "20045";           // BV1PelG01001..01045
inline constexpr std::string_view kFolderOver50Pages = "21030";  // BV1PelG10001..11030
inline constexpr std::string_view kFolderWithLostVideo = "20003";
inline constexpr std::string_view kDemoFolder = "30001";

// Collections (合集) and series (列表) as "MID:ID", the payload of their links.
// Collection 4001: BV1PelG00001..00070 (pages of 30, 30, 10); series 5001:
// BV1PelG00031..00075 oldest first (30, 15); the small ones of uploader
// 10001: One001, Three1, Staff1 and Title1, Desc01.
inline constexpr std::string_view kCollection70 = "10075:4001";
inline constexpr std::string_view kSeries45 = "10075:5001";
inline constexpr std::string_view kSmallCollection = "10001:4002";
inline constexpr std::string_view kSmallSeries = "10001:5002";
// Watch later of either account: BV1PelG01001..01022, Three1, One001 and the
// lost BV1PelGone01 ("state" -100), 25 entries in pages of 20.
inline constexpr int kWatchLaterEntries = 25;

// Today's identity and signing: the buvid3 cookie the main page sets and the
// two WBI keys of the navigation call (the public documentation's example).
inline constexpr std::string_view kBuvid3 = "5E7C1D2A-3B4F-4A6C-8D9E-0F1A2B3C4D5E12345infoc";
inline constexpr std::string_view kWbiImgKey = "7cd084941338484aae1ad9425b84077c";
inline constexpr std::string_view kWbiSubKey = "4932caff0ff746eab6f01bf08b70ac45";

// The two accounts a login gives (SampleAccountKind): a plain one and a
// premium one (大会员, yearly), with avatars /bfs/face/user<mid>.jpg.
inline constexpr std::uint64_t kNormalUserMid = 30001001;
inline constexpr std::string_view kNormalUserName = "样例用户";
inline constexpr std::uint64_t kPremiumUserMid = 30001002;
inline constexpr std::string_view kPremiumUserName = "样例大会员";

}  // namespace pelmora::sample
