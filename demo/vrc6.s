; vrc6.s: "Sorvel VRC6 Demo", a demo tune for the Konami VRC6 and the 2A03.
;
; An original piece in A minor, a sixteenth note is 7 frames (128.6 beats a
; minute), 16 bars of 4/4, 29.8 seconds, looping to its start forever:
;
;   A (bars 1-8)    Am F C G Am F G E   the melody on VRC6 pulse 1 (its duty
;                   narrows after each attack), sixteenth-note broken chords
;                   on VRC6 pulse 2, the sawtooth as bass, a slow triangle
;                   countermelody
;   B (bars 9-16)   Dm Am F E Dm Am F E the sawtooth takes the melody with
;                   vibrato, pulse 1 plays a wide-duty pad, the triangle
;                   takes the bass
;
; Channels: VRC6 pulse 1, VRC6 pulse 2, VRC6 sawtooth, 2A03 triangle,
; 2A03 noise (kick, snare and hi-hats).

DRV_CHANNELS = 5
SONG_TICK    = 7                ; frames per sixteenth note

.include "nsf_header.inc"
NSF_HEADER 1, 1, $8000, init, play, "Sorvel VRC6 Demo", "Sorvel", "2026 Sorvel project", 0, $01

.segment "CODE"

init:
    jmp drv_init

play:
    jmp drv_play

.include "driver.inc"
.include "driver_2a03.inc"
.include "driver_vrc6.inc"

.segment "RODATA"

dpcm_samples:                   ; no DPCM samples: the DPCM back end is not used

song_channels:
    DRV_CHANNEL bk_vrc6_pulse1, song_lead
    DRV_CHANNEL bk_vrc6_pulse2, song_arp
    DRV_CHANNEL bk_vrc6_saw,    song_saw
    DRV_CHANNEL bk_triangle,    song_tri
    DRV_CHANNEL bk_noise,       song_drums

; ---------------------------------------------------------------------------
; Instruments

I_LEAD    = 0                   ; pulse lead: wide attack, narrowing duty
I_ARP     = 1                   ; pulse broken chords: thin duty, plucked
I_PAD     = 2                   ; pulse pad: square, slow swell
I_SAWBASS = 3                   ; sawtooth bass: detached eighths
I_SAWLEAD = 4                   ; sawtooth melody with vibrato
I_TRI     = 5                   ; triangle countermelody, held
I_TRIBASS = 6                   ; triangle bass: detached eighths
I_KICK    = 7
I_SNARE   = 8
I_HAT     = 9
I_ARP2    = 10                  ; broken chords in B: a little wider

song_instruments:
    INSTRUMENT env_lead,    env_rel,     env_duty_lead, , 18, 20, 2
    INSTRUMENT env_pluck,   ,            env_duty_thin
    INSTRUMENT env_pad,     env_rel,     env_duty_sq
    INSTRUMENT env_gate8
    INSTRUMENT env_sawlead, env_rel,     ,              , 14, 18, 3
    INSTRUMENT env_full
    INSTRUMENT env_gate8
    INSTRUMENT env_kick,    ,            ,              env_kick_pitch
    INSTRUMENT env_snare
    INSTRUMENT env_hat
    INSTRUMENT env_pluck,   ,            env_duty_b

env_lead:       .byte 15, 14, 13, 12, 12, 11, 11, 10, 10, 10, 9, 9, 9, 9, 8, $80, 14
env_rel:        .byte 5, 3, 2, 1, 0, $80, 4
env_duty_lead:  .byte $70, $70, $60, $50, $40, $30, $80, 5   ; 1/2 narrowing to 1/4
env_pluck:      .byte 13, 11, 9, 8, 7, 6, 5, 5, 4, 4, 3, 3, 2, $80, 12
env_duty_thin:  .byte $10, $80, 0                           ; 2/16
env_duty_b:     .byte $30, $20, $80, 1                      ; 4/16, then 3/16
env_pad:        .byte 3, 5, 6, 7, 8, 8, 9, 9, 9, 8, 8, 8, 7, $80, 12
env_duty_sq:    .byte $70, $80, 0
env_gate8:      .res 10, 15
                .byte 0, $80, 10
env_sawlead:    .byte 15, 15, 14, 13, 13, 12, 12, 12, 11, $80, 8
env_full:       .byte 15, $80, 0
env_kick:       .byte 15, 12, 8, 5, 3, 1, 0, $80, 6
env_kick_pitch: .byte 0, 2, 4, 6, $80, 3
env_snare:      .byte 14, 12, 10, 8, 7, 6, 5, 4, 3, 2, 1, 0, $80, 11
env_hat:        .byte 7, 4, 2, 1, 0, $80, 4

; ---------------------------------------------------------------------------
; VRC6 pulse 1: melody in A, pad in B.

ENTRY song_lead
    INS I_LEAD
    VOL 13
    TRANS 0
    N E5, 4                                     ; Am
    N A5, 2
    N B5, 2
    N C6, 4
    N B5, 2
    N A5, 2
    N A5, 6                                     ; F
    N G5, 2
    N F5, 4
    N E5, 4
    N G5, 4                                     ; C
    N E5, 2
    N G5, 2
    N C6, 6
    N D6, 2
    N B5, 8                                     ; G
    N D5, 4
    N G5, 4
    N E5, 4                                     ; Am
    N A5, 2
    N B5, 2
    N C6, 2
    N D6, 2
    N E6, 4
    N F6, 4                                     ; F
    N E6, 2
    N D6, 2
    N C6, 4
    N A5, 4
    N B5, 4                                     ; G
    N D6, 4
    N G5, 4
    N B5, 4
    N Gs5, 12                                   ; E
    REST 4

    INS I_PAD
    VOL 10
    N A4, 8                                     ; Dm
    N F4, 8
    N E4, 8                                     ; Am
    N C5, 8
    N C5, 8                                     ; F
    N A4, 8
    N B4, 8                                     ; E
    N Gs4, 8
    N D5, 8                                     ; Dm
    N F5, 8
    N E5, 8                                     ; Am
    N C5, 8
    N A4, 8                                     ; F
    N C5, 8
    N B4, 12                                    ; E
    REST 4
    JUMP song_lead

; ---------------------------------------------------------------------------
; VRC6 pulse 2: sixteenth-note broken chords (patterns on A, transposed).

ENTRY song_arp
    INS I_ARP
    VOL 9
    TRANS 0                                     ; Am
    CALL pat_arp_min
    TRANS -4                                    ; F
    CALL pat_arp_maj
    TRANS 3                                     ; C
    CALL pat_arp_maj
    TRANS -2                                    ; G
    CALL pat_arp_maj
    TRANS 0                                     ; Am
    CALL pat_arp_min
    TRANS -4                                    ; F
    CALL pat_arp_maj
    TRANS -2                                    ; G
    CALL pat_arp_maj
    TRANS -5                                    ; E
    CALL pat_arp_maj

    INS I_ARP2
    VOL 8
    LOOPA_BEGIN
    TRANS 5                                     ; Dm
    CALL pat_arp_min
    TRANS 0                                     ; Am
    CALL pat_arp_min
    TRANS -4                                    ; F
    CALL pat_arp_maj
    TRANS -5                                    ; E
    CALL pat_arp_maj
    LOOPA_END 2
    JUMP song_arp

ENTRY pat_arp_min
    LOOPB_BEGIN
    N A3, 1
    N C4, 1
    N E4, 1
    N A4, 1
    N C5, 1
    N A4, 1
    N E4, 1
    N C4, 1
    LOOPB_END 2
    RET

ENTRY pat_arp_maj
    LOOPB_BEGIN
    N A3, 1
    N Cs4, 1
    N E4, 1
    N A4, 1
    N Cs5, 1
    N A4, 1
    N E4, 1
    N Cs4, 1
    LOOPB_END 2
    RET

; ---------------------------------------------------------------------------
; VRC6 sawtooth: bass in A, melody in B.

ENTRY song_saw
    INS I_SAWBASS
    VOL 13
    TRANS 0                                     ; Am
    CALL pat_bass
    TRANS -4                                    ; F
    CALL pat_bass
    TRANS 3                                     ; C
    CALL pat_bass
    TRANS -2                                    ; G
    CALL pat_bass
    TRANS 0                                     ; Am
    CALL pat_bass
    TRANS -4                                    ; F
    CALL pat_bass
    TRANS -2                                    ; G
    CALL pat_bass
    TRANS -5                                    ; E
    CALL pat_bass

    INS I_SAWLEAD
    VOL 12
    TRANS 0
    N F4, 4                                     ; Dm
    N A4, 4
    N D5, 6
    N C5, 2
    N C5, 4                                     ; Am
    N B4, 2
    N A4, 2
    N E4, 8
    N F4, 4                                     ; F
    N A4, 2
    N C5, 2
    N F5, 6
    N E5, 2
    N E5, 8                                     ; E
    N D5, 2
    N C5, 2
    N B4, 4
    N A4, 4                                     ; Dm
    N D5, 2
    N E5, 2
    N F5, 4
    N A5, 4
    N G5, 2                                     ; Am
    N F5, 2
    N E5, 4
    N C5, 4
    N A4, 4
    N A4, 4                                     ; F
    N C5, 4
    N F5, 4
    N E5, 2
    N D5, 2
    N E5, 6                                     ; E
    N D5, 2
    N B4, 4
    N Gs4, 4
    JUMP song_saw

ENTRY pat_bass                                  ; one bar of eighths on A
    N A2, 2
    N A2, 2
    N A3, 2
    N A2, 2
    N E3, 2
    N A2, 2
    N A3, 2
    N E3, 2
    RET

; ---------------------------------------------------------------------------
; Triangle: countermelody in A, bass in B.

ENTRY song_tri
    INS I_TRI
    TRANS 0
    N C5, 8                                     ; Am
    N B4, 8
    N A4, 16                                    ; F
    N G4, 8                                     ; C
    N E4, 8
    N D4, 16                                    ; G
    N E4, 8                                     ; Am
    N A4, 8
    N C5, 8                                     ; F
    N A4, 8
    N B4, 8                                     ; G
    N D5, 8
    N B4, 8                                     ; E
    N Gs4, 8

    INS I_TRIBASS
    LOOPA_BEGIN
    TRANS -7                                    ; Dm
    CALL pat_tri_bass
    TRANS 0                                     ; Am
    CALL pat_tri_bass
    TRANS -4                                    ; F
    CALL pat_tri_bass
    TRANS -5                                    ; E
    CALL pat_tri_bass
    LOOPA_END 2
    INS I_TRI
    JUMP song_tri

ENTRY pat_tri_bass                              ; one bar of octaves on A
    N A2, 2
    N A2, 2
    N A3, 2
    N A2, 2
    N A2, 2
    N E3, 2
    N A3, 2
    N A2, 2
    RET

; ---------------------------------------------------------------------------
; Noise: drums.

.include "drum_kit.inc"

ENTRY song_drums
    VOL 15
    TRANS 0
    LOOPA_BEGIN
    LOOPB_BEGIN
    CALL pat_beat
    LOOPB_END 7
    CALL pat_fill
    LOOPA_END 2
    JUMP song_drums

ENTRY pat_beat
    KK 2
    HH 2
    SS 2
    HH 1
    HH 1
    KK 2
    KK 2
    SS 2
    HH 2
    RET

ENTRY pat_fill
    KK 2
    HH 2
    SS 2
    HH 2
    SS 1
    SS 1
    SS 1
    SS 1
    SS 2
    SS 2
    RET
