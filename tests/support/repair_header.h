// The version header that a repair of a drawing file puts in front, as the tests expect it.
#ifndef RADEVAD_TESTS_SUPPORT_REPAIR_HEADER_H
#define RADEVAD_TESTS_SUPPORT_REPAIR_HEADER_H

namespace test_support {

// The sixteen header lines with CR LF line ends; the font line is GBK.
inline constexpr char kRepairHeader[] =
    "6.94\r\n0,0,0,0,0,0,0,0,0,0,0\r\n0,3,n,0.0,0.0,1.0,1\r\nn,n,n,n,n\r\n"
    "0.0,0.0,100000.0,100000.0,100000.0\r\nv,ffffff81,a,0,0.0,0.0,0.0,0.0,-10000.0,-1\r\n"
    "I,n,0\r\n;\r\nD1,2f,10,1\r\nZ1,\xB7\xC2\xCB\xCE" "GB_2312\r\n" /* Z1,仿宋GB_2312 */
    "p2,13,70,13\r\nd4;0,0;0,0;0,0;3,0\r\nu4,140,190,70,150\r\nt7\r\n0,64,66,79,74,72,79\r\n"
    "End Of File\r\n";

}  // namespace test_support

#endif
