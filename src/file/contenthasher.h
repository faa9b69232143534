#pragma once

// The hash of contentHash (XXH64, seed 0) fed a piece at a time, for readers that
// hash a file as its bytes go by.

#include <QByteArrayView>
#include <QtEndian>
#include <QtGlobal>

#include <algorithm>
#include <cstring>

namespace vorni {

// XXH64 with seed 0, fed in 32-byte stripes so that a file can be hashed as it is
// read: four lanes of multiply-rotate rounds, then the tail and a final mix.
class ContentHasher
{
public:
    void addStripes(const uchar *p, qsizetype size)
    {
        for (const uchar *end = p + size; p < end; p += 32) {
            m_v[0] = round(m_v[0], read64(p));
            m_v[1] = round(m_v[1], read64(p + 8));
            m_v[2] = round(m_v[2], read64(p + 16));
            m_v[3] = round(m_v[3], read64(p + 24));
        }
        m_total += quint64(size);
    }
    quint64 finish(const uchar *tail, qsizetype size) const
    {
        quint64 h = kP5;
        if (m_total > 0) {
            h = rotl(m_v[0], 1) + rotl(m_v[1], 7) + rotl(m_v[2], 12) + rotl(m_v[3], 18);
            for (quint64 v : m_v)
                h = (h ^ round(0, v)) * kP1 + kP4;
        }
        h += m_total + quint64(size);
        const uchar *end = tail + size;
        for (; end - tail >= 8; tail += 8)
            h = rotl(h ^ round(0, read64(tail)), 27) * kP1 + kP4;
        if (end - tail >= 4) {
            h = rotl(h ^ (quint64(read32(tail)) * kP1), 23) * kP2 + kP3;
            tail += 4;
        }
        for (; tail < end; ++tail)
            h = rotl(h ^ (quint64(*tail) * kP5), 11) * kP1;
        h ^= h >> 33;
        h *= kP2;
        h ^= h >> 29;
        h *= kP3;
        h ^= h >> 32;
        return h;
    }

private:
    static constexpr quint64 kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL, kP3 = 0x165667B19E3779F9ULL,
                             kP4 = 0x85EBCA77C2B2AE63ULL, kP5 = 0x27D4EB2F165667C5ULL;
    static quint64 rotl(quint64 x, int r) { return (x << r) | (x >> (64 - r)); }
    static quint64 round(quint64 acc, quint64 input) { return rotl(acc + input * kP2, 31) * kP1; }
    static quint64 read64(const uchar *p)
    {
        quint64 v;
        std::memcpy(&v, p, 8);
        return qFromLittleEndian(v);
    }
    static quint32 read32(const uchar *p)
    {
        quint32 v;
        std::memcpy(&v, p, 4);
        return qFromLittleEndian(v);
    }

    quint64 m_v[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    quint64 m_total = 0;
};

// contentHash of bytes handed over in pieces of any size.
class StreamingHash
{
public:
    void add(QByteArrayView bytes)
    {
        const auto *p = reinterpret_cast<const uchar *>(bytes.data());
        qsizetype n = bytes.size();
        if (n == 0)
            return;
        if (m_held > 0) {
            const qsizetype take = std::min<qsizetype>(32 - m_held, n);
            std::memcpy(m_tail + m_held, p, size_t(take));
            m_held += take;
            p += take;
            n -= take;
            if (m_held < 32)
                return;
            m_hasher.addStripes(m_tail, 32);
            m_held = 0;
        }
        const qsizetype whole = n / 32 * 32;
        m_hasher.addStripes(p, whole);
        std::memcpy(m_tail, p + whole, size_t(n - whole));
        m_held = n - whole;
    }
    quint64 value() const { return m_hasher.finish(m_tail, m_held); }

private:
    ContentHasher m_hasher;
    uchar m_tail[32] = {};
    qsizetype m_held = 0;
};

} // namespace vorni
