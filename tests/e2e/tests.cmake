quillory_add_e2e(e2e_startup test_startup.py)
