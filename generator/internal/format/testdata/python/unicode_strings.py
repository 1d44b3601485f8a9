# -*- coding: utf-8 -*-
GREETINGS = {'de':'Grüße','ja':'こんにちは','emoji':'🐶 \N{DOG FACE}','escape':'tab\there'}
def describe(pet_name:str)->str: return f'{pet_name} — {GREETINGS["emoji"]}'
