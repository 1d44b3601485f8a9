# The property and parameter names of the OpenAPI (and Arazzo) documents under the given folders,
# one a line: the word list of testdata/singular_pluralize.tsv.
#   python3 singular_words.py ../../../../shared/testdata/oas-examples ../../../../shared/testdata/arazzo/examples
import os, sys, json, re, yaml
words=set()
def walk(n):
    if isinstance(n, dict):
        for k,v in n.items():
            if k=='properties' and isinstance(v, dict):
                for pk in v: 
                    if isinstance(pk,str): words.add(pk)
            if k=='parameters' and isinstance(v, list):
                for p in v:
                    if isinstance(p, dict) and isinstance(p.get('name'), str): words.add(p['name'])
            walk(v)
    elif isinstance(n, list):
        for x in n: walk(x)
for root in sys.argv[1:]:
    for dp, dn, fn in os.walk(root):
        for f in fn:
            p=os.path.join(dp,f)
            try:
                if f.endswith('.json'): d=json.load(open(p))
                elif f.endswith(('.yaml','.yml')): d=yaml.safe_load(open(p))
                else: continue
            except Exception as e:
                continue
            walk(d)
# words made of letters only (the singulariser works on words)
out=sorted(w for w in words if re.fullmatch(r'[A-Za-z][A-Za-z0-9_]*', w))
print('\n'.join(out))
