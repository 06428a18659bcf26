#pragma once
struct Right {};
