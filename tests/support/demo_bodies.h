// The body table of the demo galaxy the galaxy and star-system tests share: systems 2
// (Beta), 20 (Tau) and 22 (Sigma), each with a star, planets and two jump points.
#pragma once

#define TEST_BODY_TABLE_HEADER \
  "number,name,parent,type,texture,style,mass,radius,orbit,period,longitude,eccentricity,inclination\n"

#define TEST_DEMO_BODY_ROWS                                    \
  "100,Beta|Beta Prime,0,S,2,,1.99e30,696000,0,1,0,0,0\n"      \
  "101,Aris,100,P,0,,5.98e24,6371,1.5e11,365,0,0.02,1\n"       \
  "102,Aris I,101,M,0,,7.3e22,1737,3.8e8,27,40,0,5\n"          \
  "103,Boros,100,G,0,,1.9e27,69911,7.8e11,4330,120,0.05,1.3\n" \
  "104,Gate,101,L4,0,,1,20,1,1,0,0,0\n"                        \
  "105,Far Gate,101,L5,0,,1,22,1,1,0,0,0\n"                    \
  "1900,Tau,0,S,5,,1.6e30,600000,0,1,0,0,0\n"                  \
  "1901,Kora,1900,P,0,1,4.0e24,5000,9.0e10,200,30,0,0\n"       \
  "1902,Gate,1901,L4,0,,1,2,1,1,0,0,0\n"                       \
  "1903,Far Gate,1901,L5,0,,1,22,1,1,0,0,0\n"                  \
  "2100,Sigma,0,S,1,,2.5e30,800000,0,1,0,0,0\n"                \
  "2101,Vell,2100,P,0,,6.5e24,7000,2.0e11,500,200,0.1,2\n"     \
  "2102,Gate,2101,L4,0,,1,2,1,1,0,0,0\n"                       \
  "2103,Far Gate,2101,L5,0,,1,20,1,1,0,0,0\n"
